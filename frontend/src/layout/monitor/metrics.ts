// The live monitor's data: one poll turns the back end's answer (or its absence) into one point of
// each series. The back end reports zeros today, so most points are computed stand-ins; every point
// remembers whether it was, so the panel can say so.

export type MonitorTab = 'CPU' | 'GPU' | 'RAM' | 'NET';
export const monitorTabs: readonly MonitorTab[] = ['CPU', 'GPU', 'RAM', 'NET'];

/** Points kept per series. */
export const historyLength = 60;

export interface SystemMetrics {
  cpuUsage: number;
  gpuUsage: number;
  ramUsageMb: number;
  ramUsagePercent: number;
  fps: number;
  pingMs: number;
  temperatureCpu: number;
  temperatureGpu: number;
  frametimeMs: number;
  networkUploadKbps: number;
  networkDownloadKbps: number;
  packetLossPercent: number;
  /** Milliseconds since the epoch; 0 means now. */
  timestamp: number;
}

const metricFields: readonly (keyof SystemMetrics)[] = [
  'cpuUsage',
  'gpuUsage',
  'ramUsageMb',
  'ramUsagePercent',
  'fps',
  'pingMs',
  'temperatureCpu',
  'temperatureGpu',
  'frametimeMs',
  'networkUploadKbps',
  'networkDownloadKbps',
  'packetLossPercent',
  'timestamp',
];

export interface SeriesPoint {
  value: number;
  timestamp: number;
  /** True when the value was computed, not measured. */
  simulated: boolean;
}

export type SeriesSet = Readonly<Record<MonitorTab, readonly SeriesPoint[]>>;

export interface MonitorHistory {
  current: SeriesSet;
  before: SeriesSet;
  /** Completed polls; the first completed poll is number 1. */
  polls: number;
  latest: SystemMetrics | null;
  latestSimulated: boolean;
}

const emptySeries: SeriesSet = { CPU: [], GPU: [], RAM: [], NET: [] };

export const emptyHistory: MonitorHistory = {
  current: emptySeries,
  before: emptySeries,
  polls: 0,
  latest: null,
  latestSimulated: false,
};

export function clamp(x: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, x));
}

/** The computed "before" companion of a value at poll k. */
export function beforeValue(v: number, k: number): number {
  return Math.min(98, v + (0.22 * v + 6) + (2.5 * Math.sin(0.43 * k) + 1.5 * Math.cos(0.71 * k)));
}

/** "#rrggbb" and an alpha -> "rgba(r, g, b, a)". */
export function hexToRgba(hex: string, alpha: number): string {
  const digits = hex.replace('#', '');
  const channel = (at: number) => parseInt(digits.slice(at, at + 2), 16);
  return `rgba(${channel(0)}, ${channel(2)}, ${channel(4)}, ${alpha})`;
}

/** The stand-in record drawn when the back end gives nothing usable. Draws `random` in field order. */
export function substituteMetrics(nowMs: number, random: () => number): SystemMetrics {
  const t = nowMs / 1000;
  const cpuUsage = clamp(32 + 10 * Math.sin(0.2 * t) + 8 * Math.sin(0.07 * t) + (random() - 0.5) * 2, 8, 90);
  const gpuUsage = clamp(22 + 8 * Math.sin(0.15 * t) + 6 * Math.sin(0.05 * t) + (random() - 0.5) * 2, 5, 80);
  const ramUsageMb = Math.round(clamp(52 + 8 * Math.sin(0.15 * t) + (random() - 0.5) * 3, 30, 90) * 163.84);
  const ramUsagePercent = clamp(52 + 8 * Math.sin(0.15 * t) + (random() - 0.5) * 3, 30, 90);
  const pingMs = clamp(12 + 8 * Math.sin(0.5 * t) + 5 * random(), 5, 80);
  const temperatureCpu = 48 + 12 * Math.sin(0.2 * t) + 5 * random();
  const temperatureGpu = 42 + 10 * Math.sin(0.25 * t) + 4 * random();
  const networkUploadKbps = 200 + 100 * Math.sin(0.3 * t) + 50 * random();
  const networkDownloadKbps = 1500 + 500 * Math.sin(0.2 * t) + 200 * random();
  const packetLossPercent = 0.5 * random();
  return {
    cpuUsage,
    gpuUsage,
    ramUsageMb,
    ramUsagePercent,
    fps: 0,
    pingMs,
    temperatureCpu,
    temperatureGpu,
    frametimeMs: 0,
    networkUploadKbps,
    networkDownloadKbps,
    packetLossPercent,
    timestamp: nowMs,
  };
}

/**
 * The measured record in an answer, or null when there is none: no object, or CPU, GPU and RAM use
 * all exactly 0. A field that is missing or not a finite number reads as 0.
 */
export function readMetrics(answer: unknown): SystemMetrics | null {
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) return null;
  const source = answer as Record<string, unknown>;
  const metrics = {} as SystemMetrics;
  for (const field of metricFields) {
    const value = source[field];
    metrics[field] = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  }
  if (metrics.cpuUsage === 0 && metrics.gpuUsage === 0 && metrics.ramUsagePercent === 0) return null;
  return metrics;
}

function appendPoint(series: readonly SeriesPoint[], point: SeriesPoint): SeriesPoint[] {
  const next = [...series, point];
  return next.length > historyLength ? next.slice(next.length - historyLength) : next;
}

/** Records one completed poll; `answer` is the command's value, or undefined when it was rejected. */
export function recordPoll(
  history: MonitorHistory,
  answer: unknown,
  nowMs: number,
  random: () => number,
): MonitorHistory {
  const measured = readMetrics(answer);
  const metrics = measured ?? substituteMetrics(nowMs, random);
  const simulated = measured === null;
  const k = history.polls + 1;
  const timestamp = metrics.timestamp || nowMs;
  const values: Record<MonitorTab, number> = {
    CPU: metrics.cpuUsage,
    GPU: metrics.gpuUsage,
    RAM: metrics.ramUsagePercent,
    NET: metrics.pingMs,
  };
  const offsets: Record<MonitorTab, number> = { CPU: 0, GPU: 100, RAM: 200, NET: 300 };
  const current = {} as Record<MonitorTab, SeriesPoint[]>;
  const before = {} as Record<MonitorTab, SeriesPoint[]>;
  for (const tab of monitorTabs) {
    current[tab] = appendPoint(history.current[tab], { value: values[tab], timestamp, simulated });
    before[tab] = appendPoint(history.before[tab], {
      value: beforeValue(values[tab], k + offsets[tab]),
      timestamp,
      simulated: true,
    });
  }
  return { current, before, polls: k, latest: metrics, latestSimulated: simulated };
}

/** How many Optimizer tweaks the stored states hold switched on (any truthy value counts). */
export function countEnabledTweaks(stored: string | null): number {
  if (!stored) return 0;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return 0;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return 0;
  return Object.values(value).filter(Boolean).length;
}

/** A value as the chart's tooltip and the value row show it. */
export function formatSeriesValue(tab: MonitorTab, value: number): string {
  return tab === 'NET' ? `${value.toFixed(0)}ms` : `${value.toFixed(1)}%`;
}
