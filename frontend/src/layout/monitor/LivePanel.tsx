import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { invoke } from '../../bridge';
import { readStoredText, storageKeys } from '../../state/storage';
import {
  chartAccent,
  drawChart,
  drawChartBase,
  drawChartMarker,
  hoverIndexAt,
  markerPixels,
  type ChartView,
} from './drawChart';
import {
  countEnabledTweaks,
  emptyHistory,
  formatSeriesValue,
  monitorTabs,
  recordPoll,
  type MonitorHistory,
  type MonitorTab,
  type SystemMetrics,
} from './metrics';
import { StatTile } from './StatTile';

export const kPollIntervalMs = 1000;
export const kTweakCountIntervalMs = 2000;

interface LivePanelProps {
  /** Source of the stand-in values' noise. */
  random?: () => number;
}

function SimulatedBadge({ testId }: { testId: string }) {
  return (
    <span
      data-testid={testId}
      title="Computed stand-in values, not measurements"
      className="rounded-[3px] border border-[#c9a227]/40 bg-[#c9a227]/10 px-[0.3rem] text-[8px] font-semibold uppercase tracking-[0.05em] text-[#c9a227]"
    >
      Simulated
    </span>
  );
}

function secondaryText(tab: MonitorTab, latest: SystemMetrics | null): string | null {
  if (!latest) return null;
  if (tab === 'CPU') return `${latest.temperatureCpu.toFixed(0)}°C`;
  if (tab === 'GPU') return `${latest.temperatureGpu.toFixed(0)}°C`;
  if (tab === 'NET') return `${(latest.networkDownloadKbps / 1000).toFixed(1)} Mbps`;
  return null;
}

function latestValue(tab: MonitorTab, latest: SystemMetrics | null): number {
  if (!latest) return 0;
  if (tab === 'CPU') return latest.cpuUsage;
  if (tab === 'GPU') return latest.gpuUsage;
  if (tab === 'RAM') return latest.ramUsagePercent;
  return latest.pingMs;
}

/** The live monitor beside every page: polls the metrics, draws the selected series and four tiles. */
export function LivePanel({ random = Math.random }: LivePanelProps) {
  const [tab, setTab] = useState<MonitorTab>('CPU');
  const [history, setHistory] = useState<MonitorHistory>(emptyHistory);
  const [enabledTweaks, setEnabledTweaks] = useState(0);
  const canvasRef = useRef<HTMLCanvasElement>(null);

  // The frame loop reads these instead of React state, so drawing never waits for a render.
  const historyRef = useRef(history);
  const tabRef = useRef(tab);
  const enabledRef = useRef(enabledTweaks);
  const hoverRef = useRef<number | null>(null);
  tabRef.current = tab;
  enabledRef.current = enabledTweaks;

  useEffect(() => {
    let alive = true;
    const poll = () => {
      invoke('get_system_metrics').then(
        (answer) => answer,
        () => undefined,
      ).then((answer) => {
        if (!alive) return;
        historyRef.current = recordPoll(historyRef.current, answer, Date.now(), random);
        setHistory(historyRef.current);
      });
    };
    poll();
    const timer = setInterval(poll, kPollIntervalMs);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [random]);

  useEffect(() => {
    const read = () => setEnabledTweaks(countEnabledTweaks(readStoredText(storageKeys.tweakStates)));
    read();
    const timer = setInterval(read, kTweakCountIntervalMs);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return;
    // The still part of the chart is drawn on a canvas of its own only when what it shows changes; in
    // between, a frame only puts back the square around the pulsing marker and draws the marker anew,
    // so the page repaints that square, not the whole chart (a hover's tooltip puts back all of it).
    const base = document.createElement('canvas');
    const baseCtx = base.getContext('2d');
    let drawn: readonly unknown[] | null = null;
    let frame = 0;
    // The canvas's box and the accent are read when they may have changed (a resize; once a second),
    // not on every frame: reading either in a frame makes the page lay itself out and resolve its style
    // there and then, ahead of the frame's own pass.
    let rect = canvas.getBoundingClientRect();
    const sizes =
      typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => (rect = canvas.getBoundingClientRect()));
    sizes?.observe(canvas);
    const readAccent = () => chartAccent(getComputedStyle(document.documentElement).getPropertyValue('--accent'));
    let accent = readAccent();
    const accentTimer = setInterval(() => (accent = readAccent()), kPollIntervalMs);
    const draw = () => {
      if (!sizes) rect = canvas.getBoundingClientRect();
      const pixelRatio = window.devicePixelRatio || 1;
      const pixelWidth = Math.round(rect.width * pixelRatio);
      const pixelHeight = Math.round(rect.height * pixelRatio);
      if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
      if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
      const selected = tabRef.current;
      const view: ChartView = {
        width: rect.width,
        height: rect.height,
        pixelRatio,
        tab: selected,
        current: historyRef.current.current[selected],
        before: historyRef.current.before[selected],
        showBefore: enabledRef.current > 0,
        hoverIndex: hoverRef.current,
        accent,
        nowMs: Date.now(),
      };
      frame = requestAnimationFrame(draw);
      if (!baseCtx) {
        drawChart(ctx, view);
        return;
      }
      const shown = [pixelWidth, pixelHeight, pixelRatio, view.tab, view.current, view.before, view.showBefore,
        view.hoverIndex, view.accent];
      const same = drawn !== null && shown.every((value, i) => Object.is(value, drawn![i]));
      // Without a marker nothing moves until the data does.
      if (same && view.current.length < 2) return;
      if (!same) {
        if (base.width !== pixelWidth) base.width = pixelWidth;
        if (base.height !== pixelHeight) base.height = pixelHeight;
        drawChartBase(baseCtx, view);
        drawn = shown;
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      const square = same ? markerPixels(view, pixelWidth, pixelHeight) : null;
      if (!square) {
        ctx.clearRect(0, 0, pixelWidth, pixelHeight);
        ctx.drawImage(base, 0, 0);
        drawChartMarker(ctx, view);
        return;
      }
      ctx.clearRect(square.x, square.y, square.width, square.height);
      ctx.drawImage(base, square.x, square.y, square.width, square.height, square.x, square.y, square.width,
        square.height);
      ctx.save();
      ctx.beginPath();
      ctx.rect(square.x, square.y, square.width, square.height);
      ctx.clip();
      drawChartMarker(ctx, view);
      ctx.restore();
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      clearInterval(accentTimer);
      sizes?.disconnect();
    };
  }, []);

  const onPointerMove = (event: MouseEvent<HTMLCanvasElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const index = hoverIndexAt(event.clientX - rect.left, rect.width);
    if (index >= 0 && index < historyRef.current.current[tabRef.current].length) hoverRef.current = index;
  };

  const { latest } = history;
  const secondary = secondaryText(tab, latest);
  const chartSimulated = history.current[tab].some((point) => point.simulated);
  const tile = (value: number | undefined, digits: number, unit: string) =>
    `${value === undefined ? '—' : value.toFixed(digits)}${unit}`;

  return (
    <div className="flex h-full flex-col gap-[0.5rem]" data-testid="live-panel">
      <section
        data-testid="monitor-card"
        className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-[6px] border border-[#1a1a1e]/50 bg-[#0d0d0f]/60"
      >
        <div data-testid="monitor-header" className="flex items-center justify-between border-b border-[#1a1a1e]/40 px-[0.75rem] py-[0.5rem]">
          <span className="text-[9px] font-semibold uppercase tracking-[0.05em] text-[#3a3a3e]">Live</span>
          <div className="flex gap-[0.125rem]" role="tablist" aria-label="Monitor series">
            {monitorTabs.map((name) => (
              <button
                key={name}
                type="button"
                role="tab"
                aria-selected={name === tab}
                data-testid={`monitor-tab-${name.toLowerCase()}`}
                onClick={() => setTab(name)}
                className={`rounded-[0.25rem] px-[0.5rem] py-[0.125rem] text-[9px] font-bold uppercase tracking-[0.05em] transition-all duration-200 ${
                  name === tab ? 'bg-[#6b7280]/15 text-white' : 'text-[#3a3a3e] hover:text-[#666]'
                }`}
              >
                {name}
              </button>
            ))}
          </div>
        </div>
        <div className="flex items-baseline gap-[0.5rem] px-[0.75rem] pt-[0.5rem]">
          <span
            data-testid="monitor-value"
            className="text-[22px] font-bold tabular-nums text-white"
            style={{ textShadow: '0 0 12px color-mix(in srgb, var(--accent, #6b7280) 30%, transparent)' }}
          >
            {formatSeriesValue(tab, latestValue(tab, latest))}
          </span>
          {secondary && (
            <span data-testid="monitor-secondary" className="text-[9px] text-[#3a3a3e]">
              {secondary}
            </span>
          )}
          {/* Here rather than in the header, whose four tabs need its whole width. */}
          {chartSimulated && (
            <span className="ml-auto self-center">
              <SimulatedBadge testId="monitor-simulated-chart" />
            </span>
          )}
        </div>
        <div className="relative min-h-[100px] flex-1">
          <canvas
            ref={canvasRef}
            data-testid="monitor-canvas"
            aria-label="Live chart"
            className="absolute left-[0.25rem] top-0 block h-[calc(100%-0.25rem)] w-[calc(100%-0.5rem)]"
            onMouseMove={onPointerMove}
            onMouseLeave={() => {
              hoverRef.current = null;
            }}
          />
        </div>
      </section>
      <div className="grid grid-cols-2 gap-[0.375rem]" data-testid="monitor-tiles">
        {history.latestSimulated && (
          <div className="col-span-2 flex justify-end">
            <SimulatedBadge testId="monitor-simulated-tiles" />
          </div>
        )}
        <StatTile label="CPU" value={tile(latest?.cpuUsage, 0, '%')} />
        <StatTile label="GPU" value={tile(latest?.gpuUsage, 0, '%')} />
        <StatTile label="RAM" value={tile(latest ? latest.ramUsageMb / 1024 : undefined, 1, ' GB')} />
        <StatTile label="PING" value={tile(latest?.pingMs, 0, 'ms')} />
      </div>
    </div>
  );
}
