import { describe, expect, it } from 'vitest';
import {
  chartAccent,
  drawChart,
  drawChartBase,
  drawChartMarker,
  hoverIndexAt,
  kBeforeLegend,
  markerPixels,
  type ChartView,
} from '../src/layout/monitor/drawChart';
import {
  beforeValue,
  countEnabledTweaks,
  emptyHistory,
  hexToRgba,
  historyLength,
  monitorTabs,
  readMetrics,
  recordPoll,
  substituteMetrics,
  type MonitorHistory,
  type SeriesPoint,
} from '../src/layout/monitor/metrics';
import { createRecordingContext } from './fakes/recordingContext';

const zeros = {
  cpuUsage: 0.0,
  gpuUsage: 0.0,
  ramUsageMb: 0,
  ramUsagePercent: 0.0,
  fps: 0,
  pingMs: 0.0,
  temperatureCpu: 0.0,
  temperatureGpu: 0.0,
  frametimeMs: 0.0,
  networkUploadKbps: 0.0,
  networkDownloadKbps: 0.0,
  packetLossPercent: 0.0,
  timestamp: 0,
};

/** A random source that plays back the given numbers, then repeats the last. */
function sequence(...values: number[]): () => number {
  let i = 0;
  return () => values[Math.min(i++, values.length - 1)]!;
}

describe('beforeValue', () => {
  it('caps at 98 whenever the value is high', () => {
    for (let k = 1; k <= 500; ++k) expect(beforeValue(90, k)).toBe(98);
  });

  it.each([
    [0, 1, 6 + 2.5 * Math.sin(0.43) + 1.5 * Math.cos(0.71)],
    [50, 100, 50 + 17 + 2.5 * Math.sin(43) + 1.5 * Math.cos(71)],
  ])('beforeValue(%d, %d) follows the formula', (v, k, expected) => {
    expect(beforeValue(v, k)).toBeCloseTo(expected, 10);
  });

  it('is about 8.18 for a zero at the first poll', () => {
    expect(beforeValue(0, 1)).toBeCloseTo(8.18, 2);
  });
});

describe('substitute metrics', () => {
  it.each([0, 0.999999])('stays within the clamps over a long run (r = %d)', (r) => {
    for (let s = 0; s < 3600; s += 7) {
      const m = substituteMetrics(1_700_000_000_000 + s * 1000, () => r);
      expect(m.cpuUsage).toBeGreaterThanOrEqual(8);
      expect(m.cpuUsage).toBeLessThanOrEqual(90);
      expect(m.gpuUsage).toBeGreaterThanOrEqual(5);
      expect(m.gpuUsage).toBeLessThanOrEqual(80);
      expect(m.ramUsagePercent).toBeGreaterThanOrEqual(30);
      expect(m.ramUsagePercent).toBeLessThanOrEqual(90);
      expect(m.pingMs).toBeGreaterThanOrEqual(5);
      expect(m.pingMs).toBeLessThanOrEqual(80);
      expect(m.ramUsageMb / 1024).toBeGreaterThanOrEqual(4.8);
      expect(m.ramUsageMb / 1024).toBeLessThanOrEqual(14.4);
      expect(Number.isInteger(m.ramUsageMb)).toBe(true);
    }
  });

  it('draws a fresh random number per field, in field order', () => {
    // t = 0: every sine is 0, so each field shows its own draw.
    const m = substituteMetrics(0, sequence(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95));
    expect(m.cpuUsage).toBeCloseTo(32 + (0.1 - 0.5) * 2);
    expect(m.gpuUsage).toBeCloseTo(22 + (0.2 - 0.5) * 2);
    expect(m.ramUsageMb).toBe(Math.round((52 + (0.3 - 0.5) * 3) * 163.84));
    expect(m.ramUsagePercent).toBeCloseTo(52 + (0.4 - 0.5) * 3);
    expect(m.pingMs).toBeCloseTo(12 + 5 * 0.5);
    expect(m.temperatureCpu).toBeCloseTo(48 + 5 * 0.6);
    expect(m.temperatureGpu).toBeCloseTo(42 + 4 * 0.7);
    expect(m.networkUploadKbps).toBeCloseTo(200 + 50 * 0.8);
    expect(m.networkDownloadKbps).toBeCloseTo(1500 + 200 * 0.9);
    expect(m.packetLossPercent).toBeCloseTo(0.5 * 0.95);
    expect(m).toMatchObject({ fps: 0, frametimeMs: 0, timestamp: 0 });
  });
});

describe('reading an answer', () => {
  it.each([
    ['all zeros', zeros],
    ['null', null],
    ['a text', 'Failed'],
    ['a list', [1, 2, 3]],
    ['an empty object', {}],
    ['non-numbers', { cpuUsage: '50', gpuUsage: null, ramUsagePercent: NaN }],
  ])('treats %s as no result', (_, answer) => {
    expect(readMetrics(answer)).toBeNull();
  });

  it('keeps an answer unless CPU, GPU and RAM are all exactly zero', () => {
    expect(readMetrics({ ...zeros, ramUsagePercent: 12 })).toMatchObject({ cpuUsage: 0, gpuUsage: 0, ramUsagePercent: 12 });
  });

  it('reads missing or ill-typed fields as zero', () => {
    expect(readMetrics({ cpuUsage: 40, pingMs: 'fast' })).toMatchObject({ cpuUsage: 40, pingMs: 0, ramUsageMb: 0 });
  });
});

describe('recording polls', () => {
  const measured = { ...zeros, cpuUsage: 40, gpuUsage: 30, ramUsagePercent: 50, pingMs: 20, timestamp: 5_000 };

  it('appends one point per series and the matching before points with their offsets', () => {
    const h = recordPoll(emptyHistory, measured, 9_000, () => 0.5);
    expect(h.polls).toBe(1);
    expect(h.current.CPU).toEqual([{ value: 40, timestamp: 5_000, simulated: false }]);
    expect(h.current.NET[0]!.value).toBe(20);
    expect(h.before.CPU[0]!.value).toBeCloseTo(beforeValue(40, 1));
    expect(h.before.GPU[0]!.value).toBeCloseTo(beforeValue(30, 101));
    expect(h.before.RAM[0]!.value).toBeCloseTo(beforeValue(50, 201));
    expect(h.before.NET[0]!.value).toBeCloseTo(beforeValue(20, 301));
    expect(h.latestSimulated).toBe(false);
  });

  it('stamps a point with the current time when the record has none', () => {
    const h = recordPoll(emptyHistory, { ...measured, timestamp: 0 }, 9_000, () => 0.5);
    expect(h.current.CPU[0]!.timestamp).toBe(9_000);
  });

  it('uses substitute values for a rejection or a zero answer and marks them', () => {
    for (const answer of [undefined, zeros]) {
      const h = recordPoll(emptyHistory, answer, 1_700_000_000_000, () => 0.5);
      expect(h.latestSimulated).toBe(true);
      expect(h.current.CPU[0]!.simulated).toBe(true);
      expect(h.current.CPU[0]!.value).toBeGreaterThanOrEqual(8);
      expect(h.latest!.timestamp).toBe(1_700_000_000_000);
    }
  });

  it('keeps at most 60 points per series, dropping the oldest', () => {
    let h: MonitorHistory = emptyHistory;
    for (let i = 1; i <= 75; ++i) h = recordPoll(h, { ...measured, cpuUsage: i }, i * 1000, () => 0.5);
    expect(h.polls).toBe(75);
    for (const tab of monitorTabs) {
      expect(h.current[tab]).toHaveLength(historyLength);
      expect(h.before[tab]).toHaveLength(historyLength);
    }
    expect(h.current.CPU[0]!.value).toBe(16);
    expect(h.current.CPU[59]!.value).toBe(75);
    expect(h.before.CPU[59]!.value).toBeCloseTo(beforeValue(75, 75));
  });
});

describe('countEnabledTweaks', () => {
  it.each([
    ['{"g1":true,"g2":false}', 1],
    ['{"g1":false}', 0],
    ['{"g1":true,"zz":true}', 2],
    ['{"g1":1,"g2":"yes","g3":0}', 2],
    [null, 0],
    ['', 0],
    ['not json', 0],
    ['null', 0],
    ['[true,true]', 0],
    ['5', 0],
  ])('counts %j as %d', (stored, expected) => {
    expect(countEnabledTweaks(stored)).toBe(expected);
  });
});

describe('colours', () => {
  it('turns the accent into rgba text', () => {
    expect(hexToRgba('#6b7280', 0.2)).toBe('rgba(107, 114, 128, 0.2)');
  });

  it.each([
    ['#6b7280', '#6b7280'],
    [' #112233 ', '#112233'],
    ['', '#6b7280'],
    ['rgb(1, 2, 3)', '#6b7280'],
  ])('draws with accent %j as %s', (raw, expected) => {
    expect(chartAccent(raw)).toBe(expected);
  });
});

// --- the chart frame --------------------------------------------------------------------------------

const W = 238;
const H = 140;
const ph = H - 40;

function points(values: number[]): SeriesPoint[] {
  return values.map((value, i) => ({ value, timestamp: i * 1000, simulated: true }));
}

function chartView(overrides: Partial<ChartView> = {}): ChartView {
  return {
    width: W,
    height: H,
    pixelRatio: 2,
    tab: 'CPU',
    current: points([10, 20, 30]),
    before: points([40, 50, 60]),
    showBefore: false,
    hoverIndex: null,
    accent: '#6b7280',
    nowMs: 0,
    ...overrides,
  };
}

function frame(overrides: Partial<ChartView> = {}) {
  const ctx = createRecordingContext();
  drawChart(ctx, chartView(overrides));
  return ctx;
}

describe('drawChart', () => {
  it('scales by the pixel ratio, clears, and draws the grid and both axes first', () => {
    const ctx = frame({ current: [] });
    expect(ctx.calls('setTransform').slice(0, 2)).toEqual([
      [1, 0, 0, 1, 0, 0],
      [2, 0, 0, 2, 0, 0],
    ]);
    expect(ctx.calls('clearRect')[0]).toEqual([0, 0, 2 * W, 2 * H]);
    expect(ctx.calls('moveTo').map(([, y]) => y)).toEqual([0, 1, 2, 3, 4].map((i) => 15 + (ph * i) / 4));
    expect(ctx.texts()).toEqual(['100%', '75%', '50%', '25%', '0%', '60s', '45s', '30s', '15s', 'now']);
    expect(ctx.calls('fillText')[0]).toEqual(['100%', 25, 18]);
    expect(ctx.calls('fillText')[9]).toEqual(['now', 30 + (W - 38), H - 11]);
  });

  it('stops after the axes with fewer than two points', () => {
    const ctx = frame({ current: points([50]), showBefore: true });
    expect(ctx.calls('bezierCurveTo')).toEqual([]);
    expect(ctx.calls('arc')).toEqual([]);
  });

  it('joins points with curves whose control points sit at the horizontal midpoint', () => {
    const ctx = frame({ current: points([0, 100]) });
    const step = (W - 38) / 59;
    expect(ctx.calls('bezierCurveTo')[0]).toEqual([30 + step / 2, 15 + ph, 30 + step / 2, 15, 30 + step, 15]);
  });

  it('draws a ping of 40 ms on the NET tab at the 40 % line', () => {
    const ctx = frame({ tab: 'NET', current: points([40, 40]), hoverIndex: 1 });
    expect(ctx.texts().slice(0, 5)).toEqual(['100%', '75%', '50%', '25%', '0%']);
    const [, y] = ctx.calls('arc')[0]!;
    expect(y).toBeCloseTo(15 + ph - 0.4 * ph);
    expect(ctx.texts()).toContain('40ms');
  });

  it.each([
    ['no tweak on', false, points([40, 50, 60]), false],
    ['a tweak on', true, points([40, 50, 60]), true],
    ['a tweak on but one before point', true, points([40]), false],
  ])('draws the before curve only with %s and enough points', (_, showBefore, before, drawn) => {
    const ctx = frame({ showBefore, before });
    expect(ctx.calls('setLineDash').length > 0).toBe(drawn);
    expect(ctx.texts().includes(kBeforeLegend)).toBe(drawn);
    expect(ctx.texts().includes('now')).toBe(true);
  });

  it('labels the before curve as simulated and dashes it in red', () => {
    const ctx = frame({ showBefore: true });
    expect(kBeforeLegend).toBe('before (simulated)');
    expect(ctx.calls('setLineDash')).toEqual([[[3, 3]], [[]]]);
    expect(ctx.stateAt('stroke', 5, 'strokeStyle')).toBe('rgba(212, 90, 90, 0.4)');
    expect(ctx.calls('fillText')).toContainEqual(['before (simulated)', 43, 21]);
  });

  it('caps the before curve at 100 but not the current curve', () => {
    const ctx = frame({ current: points([120, 120]), before: points([150, 150]), showBefore: true });
    const curves = ctx.calls('bezierCurveTo');
    expect(curves[0]![5]).toBe(15);
    expect(curves[1]![5]).toBeCloseTo(15 - 0.2 * ph);
  });

  it('fills under the current curve with the accent fading out', () => {
    const ctx = frame();
    expect(ctx.calls('createLinearGradient')[0]).toEqual([0, 15, 0, 15 + ph]);
    const gradient = ctx.stateAt('fill', 0, 'fillStyle') as { stops: [number, string][] };
    expect(gradient.stops).toEqual([
      [0, 'rgba(107, 114, 128, 0.2)'],
      [1, 'rgba(107, 114, 128, 0)'],
    ]);
  });

  it('puts the marker on the newest point and shows no tooltip without hover', () => {
    const ctx = frame();
    const step = (W - 38) / 59;
    expect(ctx.calls('arc')[0]!.slice(0, 2)).toEqual([30 + 2 * step, 15 + ph - 0.3 * ph]);
    expect(ctx.calls('arcTo')).toEqual([]);
  });

  it.each([
    ['without the before curve', false, ['10.0%'], 42, 16],
    ['with the before curve', true, ['10.0%', 'was 40.0%'], 62, 28],
  ])('shows the hovered value %s', (_, showBefore, texts, bw, bh) => {
    const ctx = frame({ hoverIndex: 0, showBefore });
    const drawn = ctx.texts();
    expect(drawn.slice(drawn.length - texts.length)).toEqual(texts);
    const [bx, by] = ctx.calls('moveTo').at(-1)! as [number, number];
    const corners = ctx.calls('arcTo');
    expect(corners).toHaveLength(4);
    expect(corners[0]!.slice(0, 2)).toEqual([bx - 3 + bw, by]);
    expect(corners[1]![1]).toBe(by + bh);
  });

  it('keeps the tooltip inside the chart near the right edge and below the top', () => {
    const ctx = frame({ current: points(new Array(60).fill(100)), hoverIndex: 59 });
    const [x, y] = ctx.calls('moveTo').at(-1)! as [number, number];
    expect(x - 3).toBe(W - 70);
    expect(y).toBe(15);
  });

  it('treats a hovered index outside the series as no hover', () => {
    const ctx = frame({ hoverIndex: 7 });
    expect(ctx.calls('arcTo')).toEqual([]);
  });
});

describe('the marker apart from the still part', () => {
  const view = (overrides: Partial<ChartView> = {}) => chartView({ showBefore: true, ...overrides });

  it.each([
    ['without hover', {}],
    ['with hover and the before curve', { hoverIndex: 1 }],
  ])('the still part and the marker together draw the whole frame, %s', (_, overrides) => {
    const whole = frame({ showBefore: true, ...overrides });
    const parts = createRecordingContext();
    drawChartBase(parts, view(overrides));
    drawChartMarker(parts, view(overrides));
    // The marker sets its own transform and resets the shadow and alignment it relies on; apart from
    // those, both draw the same, in the same order, with the same state.
    const drawing = (ctx: ReturnType<typeof createRecordingContext>) =>
      ctx.ops
        .filter((op) => !['setTransform', 'set:shadowBlur', 'set:textAlign'].includes(op.op))
        .map((op) => [op.op, ...op.args.map((a) => (typeof a === 'object' ? JSON.stringify(a) : a))]);
    expect(drawing(parts)).toEqual(drawing(whole));
    expect(parts.stateAt('arc', 1, 'shadowBlur')).toBe(whole.stateAt('arc', 1, 'shadowBlur'));
    expect(parts.stateAt('fillText', parts.texts().length - 1, 'textAlign')).toBe(
      whole.stateAt('fillText', whole.texts().length - 1, 'textAlign'),
    );
  });

  it.each([
    [227.6, 210.2, 1, [228, 211]],
    [227.6, 210.2, 1.5, [342, 316]],
  ])('clears every canvas pixel of a %d x %d chart at a ratio of %d', (width, height, pixelRatio, whole) => {
    const ctx = createRecordingContext();
    drawChartBase(ctx, view({ width, height, pixelRatio }));
    expect(ctx.ops.slice(0, 2)).toEqual([
      { op: 'setTransform', args: [1, 0, 0, 1, 0, 0] },
      { op: 'clearRect', args: [0, 0, ...whole] },
    ]);
  });

  it('draws no marker part into the still part', () => {
    const still = createRecordingContext();
    drawChartBase(still, view());
    expect(still.calls('arc')).toEqual([]);
  });

  it.each([1, 2, 1.25])('at a pixel ratio of %d the square holds the ring and the glow at their largest', (ratio) => {
    // The largest pulse: a ring of 6.5 px and a dot of 2.5 px whose shadow blurs by 12 px, reaching
    // three standard deviations of at most 0.58 * 12 + 0.5 past the dot.
    const at = view({ pixelRatio: ratio, nowMs: 400 * (Math.PI / 2) });
    const square = markerPixels(at, Math.round(W * ratio), Math.round(H * ratio))!;
    const ctx = createRecordingContext();
    drawChartMarker(ctx, at);
    const [mx, my, ring] = ctx.calls('arc')[0] as number[];
    expect(ring).toBeCloseTo(6.5);
    expect(ctx.stateAt('arc', 1, 'shadowBlur')).toBe(12);
    const reach = 2.5 + 3 * (0.58 * 12 + 0.5);
    expect(square.x).toBeLessThanOrEqual((mx! - reach) * ratio);
    expect(square.y).toBeLessThanOrEqual((my! - reach) * ratio);
    expect(square.x + square.width).toBeGreaterThanOrEqual((mx! + reach) * ratio);
    expect(square.y + square.height).toBeGreaterThanOrEqual((my! + reach) * ratio);
    for (const n of [square.x, square.y, square.width, square.height]) expect(Number.isInteger(n)).toBe(true);
  });

  it('keeps the square on the canvas when the newest point sits at its right edge and top', () => {
    const square = markerPixels(view({ current: points(new Array(60).fill(100)) }), 2 * W, 2 * H)!;
    expect(square.x + square.width).toBe(2 * W);
    expect(square.y).toBe(0);
  });

  it.each([
    ['a hover (the tooltip reaches past the square)', { hoverIndex: 0 }],
    ['fewer than two points (no marker)', { current: points([10]) }],
  ])('asks for a whole frame with %s', (_, overrides) => {
    expect(markerPixels(view(overrides), 2 * W, 2 * H)).toBeNull();
  });

  it('keeps the square for a hover outside the series, which shows no tooltip', () => {
    expect(markerPixels(view({ hoverIndex: 7 }), 2 * W, 2 * H)).not.toBeNull();
  });
});

describe('hoverIndexAt', () => {
  it.each([
    [30, 238, 0],
    [30 + 200, 238, 59],
    [30 + 100, 238, 30],
    [0, 238, -9],
  ])('maps x %d on a %d px canvas to index %d', (x, width, expected) => {
    expect(hoverIndexAt(x, width)).toBe(expected);
  });
});
