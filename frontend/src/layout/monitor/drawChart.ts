// One frame of the live chart. Pure: everything it needs comes in `view`, everything it does goes
// through `ctx`, so a recording context can check a frame.
import { formatSeriesValue, hexToRgba, historyLength, type MonitorTab, type SeriesPoint } from './metrics';

/** The part of a 2D canvas context the chart uses. */
export type ChartContext = Pick<
  CanvasRenderingContext2D,
  | 'setTransform'
  | 'clearRect'
  | 'drawImage'
  | 'save'
  | 'restore'
  | 'rect'
  | 'clip'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'bezierCurveTo'
  | 'arcTo'
  | 'arc'
  | 'closePath'
  | 'stroke'
  | 'fill'
  | 'fillRect'
  | 'fillText'
  | 'setLineDash'
  | 'createLinearGradient'
  | 'strokeStyle'
  | 'fillStyle'
  | 'lineWidth'
  | 'font'
  | 'textAlign'
  | 'shadowColor'
  | 'shadowBlur'
>;

export interface ChartView {
  /** Displayed size in CSS pixels. */
  width: number;
  height: number;
  pixelRatio: number;
  tab: MonitorTab;
  current: readonly SeriesPoint[];
  before: readonly SeriesPoint[];
  /** At least one Optimizer tweak is on. */
  showBefore: boolean;
  hoverIndex: number | null;
  /** "#rrggbb". */
  accent: string;
  nowMs: number;
}

export const kDefaultAccent = '#6b7280';
export const kBeforeLegend = 'before (simulated)';

const kTop = 15;
const kLeft = 30;
const kRight = 8;
const kBeforeStroke = 'rgba(212, 90, 90, 0.4)';
const kBeforeLegendColour = 'rgba(212, 90, 90, 0.7)';
const kWasColour = 'rgba(212, 90, 90, 0.8)';
const kDotRadius = 2.5;
// Half the side of the square the marker stays in, in CSS pixels: the largest glow (a blur of 12)
// spreads about 22 px past the dot's edge.
export const kMarkerReach = 32;
const yLabels = ['100%', '75%', '50%', '25%', '0%'];
const xLabels = ['60s', '45s', '30s', '15s', 'now'];

/** The accent to draw with: the page's value when it is "#rrggbb", else the default. */
export function chartAccent(raw: string): string {
  const value = raw.trim();
  return /^#[0-9a-fA-F]{6}$/.test(value) ? value : kDefaultAccent;
}

/** Where a frame's parts sit, in CSS pixels. */
function layout(view: ChartView) {
  const { width: w, height: h } = view;
  const pw = w - (kLeft + kRight);
  const ph = h - 40;
  return {
    pw,
    ph,
    bottom: kTop + ph,
    xAt: (i: number) => kLeft + (i * pw) / (historyLength - 1),
    yAt: (value: number) => kTop + ph - (value / 100) * ph,
  };
}

function hoveredIndex(view: ChartView): number | null {
  const i = view.hoverIndex;
  return i !== null && i >= 0 && i < view.current.length ? i : null;
}

/** The point the marker sits on: the hovered one, else the newest. Needs two points or more. */
function markerPoint(view: ChartView) {
  const { xAt, yAt } = layout(view);
  const hovered = hoveredIndex(view);
  const index = hovered ?? view.current.length - 1;
  return { hovered, index, mx: xAt(index), my: yAt(view.current[index]!.value) };
}

function drawsBefore(view: ChartView): boolean {
  return view.showBefore && view.before.length >= 2;
}

/** One whole frame: the still part, then the marker over it. */
export function drawChart(ctx: ChartContext, view: ChartView): void {
  drawChartBase(ctx, view);
  drawChartMarker(ctx, view);
}

/**
 * Everything of a frame that changes only with the data, the tab, the hover or the accent: the grid,
 * the axes, both curves, the legend and the hover line. It clears the canvas first.
 */
export function drawChartBase(ctx: ChartContext, view: ChartView): void {
  const { width: w, height: h, current, before } = view;
  const { pw, ph, bottom, xAt, yAt } = layout(view);

  // Cleared in canvas pixels: a CSS width that is not whole would leave the last column half cleared,
  // and what was drawn there would pile up from one frame to the next.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, Math.ceil(w * view.pixelRatio), Math.ceil(h * view.pixelRatio));
  ctx.setTransform(view.pixelRatio, 0, 0, view.pixelRatio, 0, 0);

  ctx.strokeStyle = 'rgba(255, 255, 255, 0.03)';
  ctx.lineWidth = 1;
  for (let i = 0; i <= 4; ++i) {
    const y = kTop + (ph * i) / 4;
    ctx.beginPath();
    ctx.moveTo(kLeft, y);
    ctx.lineTo(w - kRight, y);
    ctx.stroke();
  }

  ctx.font = '8px Inter, sans-serif';
  ctx.fillStyle = '#3a3a3e';
  ctx.textAlign = 'right';
  yLabels.forEach((label, i) => ctx.fillText(label, 25, kTop + (ph * i) / 4 + 3));
  ctx.textAlign = 'center';
  xLabels.forEach((label, i) => ctx.fillText(label, kLeft + (pw * i) / 4, h - 11));
  ctx.textAlign = 'left';

  if (current.length < 2) return;
  const accent = view.accent || kDefaultAccent;

  const tracePath = (points: readonly SeriesPoint[], valueOf: (p: SeriesPoint) => number) => {
    ctx.beginPath();
    points.forEach((point, i) => {
      const x = xAt(i);
      const y = yAt(valueOf(point));
      if (i === 0) {
        ctx.moveTo(x, y);
        return;
      }
      const px = xAt(i - 1);
      const py = yAt(valueOf(points[i - 1]!));
      const mid = (px + x) / 2;
      ctx.bezierCurveTo(mid, py, mid, y, x, y);
    });
  };
  const measured = (p: SeriesPoint) => p.value;

  const drawBefore = drawsBefore(view);
  if (drawBefore) {
    ctx.setLineDash([3, 3]);
    ctx.strokeStyle = kBeforeStroke;
    ctx.lineWidth = 1;
    tracePath(before, (p) => Math.min(p.value, 100));
    ctx.stroke();
    ctx.setLineDash([]);
  }

  const gradient = ctx.createLinearGradient(0, kTop, 0, bottom);
  gradient.addColorStop(0, hexToRgba(accent, 0.2));
  gradient.addColorStop(1, hexToRgba(accent, 0));
  tracePath(current, measured);
  ctx.lineTo(xAt(current.length - 1), bottom);
  ctx.lineTo(kLeft, bottom);
  ctx.closePath();
  ctx.fillStyle = gradient;
  ctx.fill();

  tracePath(current, measured);
  ctx.strokeStyle = accent;
  ctx.lineWidth = 1.5;
  ctx.shadowColor = accent;
  ctx.shadowBlur = 6;
  ctx.stroke();
  ctx.shadowBlur = 0;

  if (drawBefore) {
    ctx.font = '7px Inter, sans-serif';
    ctx.fillStyle = kBeforeLegendColour;
    ctx.fillRect(32, 17, 8, 2);
    ctx.fillText(kBeforeLegend, 43, 21);
    ctx.fillStyle = accent;
    ctx.fillRect(32, 26, 8, 2);
    ctx.fillStyle = hexToRgba(accent, 0.8);
    ctx.fillText('now', 43, 30);
  }

  const hovered = hoveredIndex(view);
  if (hovered !== null) {
    const mx = xAt(hovered);
    ctx.strokeStyle = 'rgba(255,255,255,0.06)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(mx, kTop);
    ctx.lineTo(mx, bottom);
    ctx.stroke();
  }
}

/** The marker's pulse: the one part of a frame that moves with time alone. */
function markerPulse(nowMs: number) {
  const wave = Math.sin(nowMs / 400);
  return { wave, ring: 5 * (1 + 0.3 * wave), glow: 8 + 4 * wave };
}

/**
 * The pulsing marker on the newest (or hovered) point and, while hovering, the tooltip, drawn over
 * what drawChartBase left on the canvas.
 */
export function drawChartMarker(ctx: ChartContext, view: ChartView): void {
  const { width: w, tab, current, before } = view;
  if (current.length < 2) return;
  const accent = view.accent || kDefaultAccent;
  ctx.setTransform(view.pixelRatio, 0, 0, view.pixelRatio, 0, 0);
  ctx.shadowBlur = 0;
  ctx.textAlign = 'left';

  const { hovered, index, mx, my } = markerPoint(view);
  const { wave, ring, glow } = markerPulse(view.nowMs);
  ctx.fillStyle = hexToRgba(accent, 0.2 + 0.1 * wave);
  ctx.beginPath();
  ctx.arc(mx, my, ring, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#fff';
  ctx.shadowColor = accent;
  ctx.shadowBlur = glow;
  ctx.beginPath();
  ctx.arc(mx, my, kDotRadius, 0, Math.PI * 2);
  ctx.fill();
  ctx.shadowBlur = 0;

  if (hovered === null) return;
  const was = drawsBefore(view) ? before[index] : undefined;
  const bx = Math.min(mx + 6, w - 70);
  const by = Math.max(my - 28, kTop);
  const bw = was ? 62 : 42;
  const bh = was ? 28 : 16;
  roundedRect(ctx, bx, by, bw, bh, 3);
  ctx.fillStyle = 'rgba(13, 13, 15, 0.9)';
  ctx.fill();
  ctx.strokeStyle = 'rgba(255,255,255,0.08)';
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.font = 'bold 8px Inter, sans-serif';
  ctx.fillStyle = '#fff';
  ctx.fillText(formatSeriesValue(tab, current[index]!.value), bx + 4, by + 11);
  if (was) {
    ctx.font = '7px Inter, sans-serif';
    ctx.fillStyle = kWasColour;
    ctx.fillText(`was ${formatSeriesValue(tab, was.value)}`, bx + 4, by + 22);
  }
}

/** A rectangle of canvas pixels (device pixels, whole numbers). */
export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The canvas pixels the marker can touch, at any moment of its pulse: a square around the point that
 * holds the ring and the glow of the dot (a canvas shadow reaches about three standard deviations, a
 * standard deviation being at most 0.58 of the blur plus half a pixel). Null when a frame must be
 * drawn whole: fewer than two points (no marker), or a hover (the tooltip goes beyond the square).
 */
export function markerPixels(view: ChartView, canvasWidth: number, canvasHeight: number): PixelRect | null {
  if (view.current.length < 2) return null;
  const { hovered, mx, my } = markerPoint(view);
  if (hovered !== null) return null;
  const r = view.pixelRatio;
  const left = Math.max(0, Math.floor((mx - kMarkerReach) * r));
  const top = Math.max(0, Math.floor((my - kMarkerReach) * r));
  const right = Math.min(canvasWidth, Math.ceil((mx + kMarkerReach) * r));
  const bottom = Math.min(canvasHeight, Math.ceil((my + kMarkerReach) * r));
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

function roundedRect(ctx: ChartContext, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.arcTo(x + w, y, x + w, y + r, r);
  ctx.lineTo(x + w, y + h - r);
  ctx.arcTo(x + w, y + h, x + w - r, y + h, r);
  ctx.lineTo(x + r, y + h);
  ctx.arcTo(x, y + h, x, y + h - r, r);
  ctx.lineTo(x, y + r);
  ctx.arcTo(x, y, x + r, y, r);
  ctx.closePath();
}

/** The hovered position for a pointer at `offsetX` CSS pixels from the canvas's left edge. */
export function hoverIndexAt(offsetX: number, canvasWidth: number): number {
  return Math.round(((offsetX - kLeft) / (canvasWidth - (kLeft + kRight))) * (historyLength - 1));
}
