import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { kMarkerReach } from '../src/layout/monitor/drawChart';
import { LivePanel } from '../src/layout/monitor/LivePanel';
import { storageKeys } from '../src/state/storage';
import { FakeBridge } from './fakes/fakeBridge';
import { createRecordingContext, type RecordingContext } from './fakes/recordingContext';
import { advance, advanceInSteps } from './fakes/time';

const measured = {
  cpuUsage: 25.4,
  gpuUsage: 30.2,
  ramUsageMb: 2048,
  ramUsagePercent: 12,
  fps: 0,
  pingMs: 40,
  temperatureCpu: 55.2,
  temperatureGpu: 47.6,
  frametimeMs: 0,
  networkUploadKbps: 0,
  networkDownloadKbps: 2500,
  packetLossPercent: 0,
  timestamp: 0,
};
const zeros = Object.fromEntries(Object.keys(measured).map((key) => [key, 0]));

const tile = (label: string) => screen.getByTestId(`stat-tile-${label}`).lastElementChild!.textContent;
const tiles = () => ['cpu', 'gpu', 'ram', 'ping'].map(tile);
const value = () => screen.getByTestId('monitor-value').textContent;
const secondary = () => screen.queryByTestId('monitor-secondary')?.textContent ?? null;
const badges = () => ({
  chart: screen.queryByTestId('monitor-simulated-chart') !== null,
  tiles: screen.queryByTestId('monitor-simulated-tiles') !== null,
});

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  bridge = new FakeBridge().install();
});

describe('polling', () => {
  it('asks once at creation and then every second, without waiting for a slow answer', async () => {
    bridge.hang('get_system_metrics');
    render(<LivePanel />);
    expect(bridge.calls).toEqual([{ cmd: 'get_system_metrics', args: {} }]);
    await advance(3000);
    expect(bridge.callsOf('get_system_metrics')).toHaveLength(4);
    expect(tiles()).toEqual(['—%', '—%', '— GB', '—ms']);
    expect(value()).toBe('0.0%');
    expect(badges()).toEqual({ chart: false, tiles: false });
  });

  it('stops polling when the panel goes away', async () => {
    bridge.resolve('get_system_metrics', measured);
    const { unmount } = render(<LivePanel />);
    await advance(2000);
    unmount();
    const asked = bridge.calls.length;
    await advance(10_000);
    expect(bridge.calls).toHaveLength(asked);
  });
});

describe('measured values', () => {
  it('shows a real answer unchanged, in the tiles and per tab, with no Simulated mark', async () => {
    bridge.resolve('get_system_metrics', measured);
    render(<LivePanel />);
    await advance(0);
    expect(tiles()).toEqual(['25%', '30%', '2.0 GB', '40ms']);
    expect(badges()).toEqual({ chart: false, tiles: false });

    const shown: [string, string | null, string | null][] = [];
    for (const tab of ['cpu', 'gpu', 'ram', 'net']) {
      fireEvent.click(screen.getByTestId(`monitor-tab-${tab}`));
      expect(screen.getByTestId(`monitor-tab-${tab}`).getAttribute('aria-selected')).toBe('true');
      shown.push([tab, value(), secondary()]);
    }
    expect(shown).toEqual([
      ['cpu', '25.4%', '55°C'],
      ['gpu', '30.2%', '48°C'],
      ['ram', '12.0%', null],
      ['net', '40ms', '2.5 Mbps'],
    ]);
  });

  it('keeps an answer whose CPU and GPU are zero when RAM is not', async () => {
    bridge.resolve('get_system_metrics', { ...zeros, ramUsagePercent: 12, ramUsageMb: 1024 });
    render(<LivePanel />);
    await advance(0);
    expect(tiles()).toEqual(['0%', '0%', '1.0 GB', '0ms']);
    expect(badges()).toEqual({ chart: false, tiles: false });
  });
});

describe('substitute values', () => {
  it.each([
    ['zeros', (b: FakeBridge) => b.resolve('get_system_metrics', zeros)],
    ['a rejection', (b: FakeBridge) => b.reject('get_system_metrics', 'Command get_system_metrics not found')],
    ['a malformed answer', (b: FakeBridge) => b.resolve('get_system_metrics', 'n/a')],
  ])('are drawn for %s, within their ranges, and marked Simulated', async (_, arrange) => {
    arrange(bridge);
    render(<LivePanel />);
    for (let s = 0; s < 65; ++s) {
      await advance(1000);
      const [cpu, gpu, ram, ping] = tiles().map((text) => parseFloat(text!));
      expect(cpu).toBeGreaterThanOrEqual(8);
      expect(cpu).toBeLessThanOrEqual(90);
      expect(gpu).toBeGreaterThanOrEqual(5);
      expect(gpu).toBeLessThanOrEqual(80);
      expect(ram).toBeGreaterThanOrEqual(4.8);
      expect(ram).toBeLessThanOrEqual(14.4);
      expect(ping).toBeGreaterThanOrEqual(5);
      expect(ping).toBeLessThanOrEqual(80);
    }
    expect(badges()).toEqual({ chart: true, tiles: true });
  });

  it('keep the chart marked until the last substitute point has scrolled out', async () => {
    let answer: unknown = zeros;
    bridge.respond('get_system_metrics', () => Promise.resolve(answer));
    render(<LivePanel />);
    await advance(0);
    expect(badges()).toEqual({ chart: true, tiles: true });
    answer = measured;
    await advance(1000);
    expect(badges()).toEqual({ chart: true, tiles: false });
    await advance(58_000);
    expect(badges()).toEqual({ chart: true, tiles: false });
    await advance(1000);
    expect(badges()).toEqual({ chart: false, tiles: false });
  });
});

describe('the chart on the canvas', () => {
  // What is drawn on the monitor's canvas, and on the canvas that holds the chart's still part.
  let ctx: RecordingContext & CanvasRenderingContext2D;
  let still: RecordingContext & CanvasRenderingContext2D;

  beforeEach(() => {
    ctx = createRecordingContext();
    still = createRecordingContext();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
      return this.dataset.testid === 'monitor-canvas' ? ctx : still;
    } as unknown as typeof HTMLCanvasElement.prototype.getContext);
    vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockReturnValue({
      x: 0,
      y: 0,
      left: 0,
      top: 0,
      right: 238,
      bottom: 140,
      width: 238,
      height: 140,
      toJSON: () => ({}),
    });
    bridge.resolve('get_system_metrics', measured);
  });

  const textsSince = (recorded: RecordingContext, isStart: (args: unknown[]) => boolean) => {
    const starts = recorded.ops.flatMap((op, i) => (op.op === 'clearRect' && isStart(op.args) ? [i] : []));
    return recorded.ops
      .slice(starts.at(-1))
      .filter((op) => op.op === 'fillText')
      .map((op) => op.args[0] as string);
  };
  const isWhole = (args: unknown[]) => args[0] === 0 && args[1] === 0 && args[2] === 238 && args[3] === 140;

  /** The texts the canvas shows: the newest still part, then what the newest whole frame drew over it. */
  function lastFrameTexts(): string[] {
    return [...textsSince(still, () => true), ...textsSince(ctx, isWhole)];
  }

  it('sizes the canvas to the pixel ratio and draws the still part at that scale', async () => {
    window.devicePixelRatio = 2;
    try {
      render(<LivePanel />);
      await advance(100);
      const canvas = screen.getByTestId('monitor-canvas') as HTMLCanvasElement;
      expect([canvas.width, canvas.height]).toEqual([476, 280]);
      expect(still.calls('setTransform')[1]).toEqual([2, 0, 0, 2, 0, 0]);
      expect(ctx.calls('clearRect')[0]).toEqual([0, 0, 476, 280]);
      expect(ctx.calls('drawImage')[0]!.slice(1)).toEqual([0, 0]);
    } finally {
      window.devicePixelRatio = 1;
    }
  });

  it('reads the canvas\'s box when it is resized, not on every frame', async () => {
    // jsdom has no ResizeObserver; one that reports on demand stands in.
    let report: (() => void) | null = null;
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          report = callback;
        }
        observe() {}
        disconnect() {
          report = null;
        }
      },
    );
    try {
      const box = vi.mocked(HTMLCanvasElement.prototype.getBoundingClientRect);
      bridge.resolve('get_system_metrics', measured);
      render(<LivePanel />);
      await advance(1100);
      const canvas = screen.getByTestId('monitor-canvas') as HTMLCanvasElement;
      const reads = box.mock.calls.length;
      const frames = ctx.calls('clearRect').length;
      await advance(500);
      // Frames went on without asking the page to lay itself out.
      expect(ctx.calls('clearRect').length - frames).toBeGreaterThan(5);
      expect(box.mock.calls.length).toBe(reads);
      box.mockReturnValue({ ...box(), width: 300, right: 300 });
      report!();
      await advance(50);
      expect(canvas.width).toBe(300);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('between polls puts back only the square around the marker; a poll or a hover redraws it whole', async () => {
    let cpu = 10;
    bridge.respond('get_system_metrics', () => Promise.resolve({ ...measured, cpuUsage: cpu++ }));
    render(<LivePanel />);
    await advance(1100);
    const wholeFrames = () => ctx.calls('clearRect').filter(isWhole).length;
    const before = { still: still.calls('clearRect').length, whole: wholeFrames(), all: ctx.calls('clearRect').length };
    await advance(500);
    // Frames went on, all of them squares: the still part was not drawn again.
    expect(still.calls('clearRect').length).toBe(before.still);
    expect(wholeFrames()).toBe(before.whole);
    const squares = ctx.calls('clearRect').slice(before.all);
    expect(squares.length).toBeGreaterThan(5);
    for (const [x, y, w, h] of squares as number[][]) {
      expect(w).toBeLessThanOrEqual(2 * kMarkerReach + 1);
      expect(h).toBeLessThanOrEqual(2 * kMarkerReach + 1);
      // The square is put back from the still part, pixel for pixel, then clipped to.
      expect(ctx.calls('drawImage')).toContainEqual([expect.anything(), x, y, w, h, x, y, w, h]);
      expect(ctx.calls('rect')).toContainEqual([x, y, w, h]);
    }
    // The next poll changes the curve: drawn again once, then squares again.
    await advance(500);
    expect(still.calls('clearRect').length).toBe(before.still + 1);
    fireEvent.mouseMove(screen.getByTestId('monitor-canvas'), { clientX: 30 });
    const hovering = { whole: wholeFrames(), still: still.calls('clearRect').length };
    await advance(100);
    expect(wholeFrames()).toBeGreaterThan(hovering.whole + 3);
    // The hover changed the still part once (its line); the frames after it only copy it.
    expect(still.calls('clearRect').length).toBe(hovering.still + 1);
  });

  it('draws the curve from the second poll on', async () => {
    render(<LivePanel />);
    await advance(100);
    expect(still.calls('bezierCurveTo')).toEqual([]);
    await advance(1000);
    expect(still.calls('bezierCurveTo').length).toBeGreaterThan(0);
  });

  it.each([
    ['{"g1":true,"g2":false}', true],
    ['{"g1":false}', false],
    ['{broken', false],
  ])('with stored states %s draws the before curve: %s', async (stored, drawn) => {
    localStorage.setItem(storageKeys.tweakStates, stored);
    render(<LivePanel />);
    await advance(1100);
    expect(lastFrameTexts().includes('before (simulated)')).toBe(drawn);
  });

  it('shows and hides the before curve within two seconds of the stored states changing', async () => {
    render(<LivePanel />);
    await advance(1100);
    expect(lastFrameTexts()).not.toContain('before (simulated)');
    localStorage.setItem(storageKeys.tweakStates, '{"g1":true}');
    await advanceInSteps(2000);
    expect(lastFrameTexts()).toContain('before (simulated)');
    localStorage.setItem(storageKeys.tweakStates, '{"g1":false}');
    await advanceInSteps(2000);
    expect(lastFrameTexts()).not.toContain('before (simulated)');
  });

  it('shows the hovered point, keeps it past the newest point and clears it on leaving', async () => {
    let cpu = 10;
    bridge.respond('get_system_metrics', () => Promise.resolve({ ...measured, cpuUsage: cpu++ }));
    render(<LivePanel />);
    await advance(2100);
    const canvas = screen.getByTestId('monitor-canvas');
    fireEvent.mouseMove(canvas, { clientX: 30 });
    await advance(20);
    expect(lastFrameTexts().at(-1)).toBe('10.0%');
    fireEvent.mouseMove(canvas, { clientX: 230 });
    await advance(20);
    expect(lastFrameTexts().at(-1)).toBe('10.0%');
    fireEvent.mouseLeave(canvas);
    await advance(20);
    expect(lastFrameTexts().at(-1)).toBe('now');
  });

  it('draws nothing without a drawing context', async () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    render(<LivePanel />);
    await advance(3000);
    expect(tiles()).toEqual(['25%', '30%', '2.0 GB', '40ms']);
    expect(ctx.ops).toEqual([]);
  });
});
