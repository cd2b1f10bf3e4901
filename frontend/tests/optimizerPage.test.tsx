import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppRoutes, routerFuture } from '../src/AppRouter';
import { OptimizerPage } from '../src/pages/OptimizerPage';
import { activityStore } from '../src/state/activityStore';
import { storageKeys } from '../src/state/storage';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { flush, isTicked, renderPage, stored, toastTexts } from './fakes/renderPage';
import { advance } from './fakes/time';

const allIds = 'g1 g2 g3 g4 g5 g6 g7 g8 f1 f2 f3 f4 f5 f6 i1 i2 i3 i4 m1 m2 m3 m4'.split(' ');
const row = (id: string) => screen.getByTestId(`tweak-${id}`);
const failedMark = (id: string) => row(id).classList.contains('page-row-failed');
const redBorder = (id: string) => row(id).querySelector('[data-checked]')!.hasAttribute('data-failed');

beforeEach(() => activityStore.getState().clear());

describe('Optimizer page storage', () => {
  it('shows all 22 tweaks off on empty storage and writes them all back at once', () => {
    renderPage(<OptimizerPage />);
    expect(allIds.map((id) => isTicked(`tweak-${id}`))).toEqual(allIds.map(() => false));
    expect(stored(storageKeys.tweakStates)).toEqual(Object.fromEntries(allIds.map((id) => [id, false])));
    expect(Object.keys(stored(storageKeys.tweakStates) as object)).toEqual(allIds);
  });

  it('takes the stored flags and drops ids that name no tweak', () => {
    window.localStorage.setItem(storageKeys.tweakStates, '{"g1":true,"zz":true,"m4":"yes"}');
    renderPage(<OptimizerPage />);
    expect(isTicked('tweak-g1')).toBe(true);
    expect(isTicked('tweak-m4')).toBe(false);
    const states = stored(storageKeys.tweakStates) as Record<string, boolean>;
    expect(states.g1).toBe(true);
    expect('zz' in states).toBe(false);
  });
});

describe('Optimizer toggles', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['g4', 'Restart PC for changes to take effect'],
    ['m2', 'Restart PC for changes to take effect'],
    ['g1', null],
  ])('a successful tick of %s sends it, ticks and stores it (toast: %s)', async (id, toast) => {
    const bridge = new FakeBridge().install().resolve('apply_real_tweak', 'Applied: 1 -> 0');
    renderPage(<OptimizerPage />);
    fireEvent.click(row(id));
    await flush();
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([{ tweakId: id, enable: true }]);
    expect(isTicked(`tweak-${id}`)).toBe(true);
    expect((stored(storageKeys.tweakStates) as Record<string, boolean>)[id]).toBe(true);
    expect(toastTexts()).toEqual(toast ? [toast] : []);
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect(activityStore.getState().entries.map(({ id, success }) => ({ id, success }))).toEqual([{ id, success: true }]);
  });

  it('a rejected tick keeps the row off, marks it red for 3 s and names it in an error toast', async () => {
    vi.useFakeTimers();
    new FakeBridge().install().reject('apply_real_tweak', 'Unknown tweak: g1');
    renderPage(<OptimizerPage />);
    fireEvent.click(row('g1'));
    await advance(0);
    expect(isTicked('tweak-g1')).toBe(false);
    expect([failedMark('g1'), redBorder('g1')]).toEqual([true, true]);
    expect(toastTexts()).toEqual(['Failed to apply "Disable Game Bar"']);
    expect(screen.getByTestId('toast').dataset.type).toBe('error');
    expect((stored(storageKeys.tweakStates) as Record<string, boolean>).g1).toBe(false);
    expect(activityStore.getState().entries[0]).toMatchObject({ id: 'g1', name: 'Disable Game Bar', success: false });
    await advance(2_999);
    expect(failedMark('g1')).toBe(true);
    await advance(1);
    expect([failedMark('g1'), redBorder('g1')]).toEqual([false, false]);
    await advance(1_000);
    expect(toastTexts()).toEqual([]);
  });

  it('a rejected untick keeps the box filled without a red border but tints the row', async () => {
    window.localStorage.setItem(storageKeys.tweakStates, '{"i2":true}');
    new FakeBridge().install().reject('apply_real_tweak', { category: 'SystemError', details: null, message: 'x' });
    renderPage(<OptimizerPage />);
    fireEvent.click(row('i2'));
    await flush();
    expect([isTicked('tweak-i2'), failedMark('i2'), redBorder('i2')]).toEqual([true, true, false]);
  });

  it('a second failure of a row keeps its mark for a full 3 s after it', async () => {
    vi.useFakeTimers();
    new FakeBridge().install().reject('apply_real_tweak', 'x');
    renderPage(<OptimizerPage />);
    fireEvent.click(row('g2'));
    await advance(2_000);
    fireEvent.click(row('g2'));
    await advance(2_000);
    expect(failedMark('g2')).toBe(true);
    await advance(1_000);
    expect(failedMark('g2')).toBe(false);
  });
});

describe('Optimizer busy layer', () => {
  it('shows the action and name while the call runs and takes no other toggle', async () => {
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('apply_real_tweak', () => call.promise);
    window.localStorage.setItem(storageKeys.tweakStates, '{"f1":true}');
    renderPage(<OptimizerPage />);
    fireEvent.click(row('f1'));
    expect(screen.getByTestId('busy-text').textContent).toBe('Disabling: Disable Game DVR Recording...');
    expect(screen.getByTestId('busy-layer').textContent).toContain('Click anywhere to dismiss');
    fireEvent.click(row('g1'));
    expect(bridge.callsOf('apply_real_tweak')).toHaveLength(1);
    call.resolve('ok');
    await flush();
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect(isTicked('tweak-f1')).toBe(false);
  });

  it('hides on a click without cancelling; one call ending leaves the other its layer', async () => {
    const bridge = new FakeBridge().install();
    const calls = [deferred<string>(), deferred<string>()];
    bridge.respond('apply_real_tweak', () => calls[bridge.callsOf('apply_real_tweak').length - 1]!.promise);
    renderPage(<OptimizerPage />);
    fireEvent.click(row('g1'));
    fireEvent.click(screen.getByTestId('busy-layer'));
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    fireEvent.click(row('g3'));
    expect(screen.getByTestId('busy-text').textContent).toBe('Enabling: Ultimate Performance Power Plan...');
    calls[0]!.resolve('ok');
    await flush();
    expect(isTicked('tweak-g1')).toBe(true);
    expect(screen.getByTestId('busy-text').textContent).toBe('Enabling: Ultimate Performance Power Plan...');
    calls[1]!.reject('x');
    await flush();
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect(toastTexts()).toEqual(['Failed to apply "Ultimate Performance Power Plan"']);
  });

  it('a toggle that ends after the page was left still stores what the system took', async () => {
    const bridge = new FakeBridge().install();
    const calls = [deferred<string>(), deferred<string>()];
    bridge.respond('apply_real_tweak', () => calls[bridge.callsOf('apply_real_tweak').length - 1]!.promise);
    const page = renderPage(<OptimizerPage />);
    fireEvent.click(row('g8'));
    fireEvent.click(screen.getByTestId('busy-layer'));
    fireEvent.click(row('g5'));
    page.unmount();
    calls[0]!.resolve('ok');
    calls[1]!.reject('x');
    await flush();
    const states = stored(storageKeys.tweakStates) as Record<string, boolean>;
    expect([states.g8, states.g5]).toEqual([true, false]);
    expect(Object.keys(states)).toEqual(allIds);
    expect(activityStore.getState().entries.map((e) => [e.id, e.success])).toEqual([
      ['g5', false],
      ['g8', true],
    ]);
    expect(toastTexts()).toEqual([]);
  });
});

describe('Optimizer page shown again during a toggle', () => {
  it('shows the late outcome, and a later toggle of another row leaves the late flag stored', async () => {
    const bridge = new FakeBridge().install();
    const calls = [deferred<string>(), deferred<string>()];
    bridge.respond('apply_real_tweak', () => calls[bridge.callsOf('apply_real_tweak').length - 1]!.promise);
    const first = renderPage(<OptimizerPage />);
    fireEvent.click(row('g3'));
    fireEvent.click(screen.getByTestId('busy-layer'));
    first.unmount();

    renderPage(<OptimizerPage />);
    expect(isTicked('tweak-g3')).toBe(false);
    calls[0]!.resolve('ok');
    await flush();
    expect(isTicked('tweak-g3')).toBe(true);
    expect((stored(storageKeys.tweakStates) as Record<string, boolean>).g3).toBe(true);

    fireEvent.click(row('g1'));
    calls[1]!.resolve('ok');
    await flush();
    const states = stored(storageKeys.tweakStates) as Record<string, boolean>;
    expect([states.g1, states.g3]).toEqual([true, true]);
    expect(Object.keys(states)).toEqual(allIds);
  });

  it('a toggle that ends on the page shown again marks a failure there and leaves storage as it was', async () => {
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('apply_real_tweak', () => call.promise);
    window.localStorage.setItem(storageKeys.tweakStates, '{"m4":true}');
    const first = renderPage(<OptimizerPage />);
    fireEvent.click(row('m4'));
    fireEvent.click(screen.getByTestId('busy-layer'));
    first.unmount();
    renderPage(<OptimizerPage />);
    call.reject('Unknown tweak: m4');
    await flush();
    expect(isTicked('tweak-m4')).toBe(true);
    expect(failedMark('m4')).toBe(true);
    expect(toastTexts()).toEqual(['Failed to apply "Clear Standby Memory"']);
    expect((stored(storageKeys.tweakStates) as Record<string, boolean>).m4).toBe(true);
  });
});

describe('Optimizer toasts', () => {
  afterEach(() => vi.useRealTimers());

  it('keeps two toasts apart and removes each 4 s after it appeared', async () => {
    vi.useFakeTimers();
    new FakeBridge().install().resolve('apply_real_tweak', 'ok');
    renderPage(<OptimizerPage />);
    fireEvent.click(row('g4'));
    await advance(1_000);
    fireEvent.click(row('g6'));
    await advance(0);
    expect(toastTexts()).toHaveLength(2);
    await advance(3_000);
    expect(toastTexts()).toEqual(['Restart PC for changes to take effect']);
    await advance(1_000);
    expect(toastTexts()).toEqual([]);
  });

  it.each([
    ['resolves', true, 'Wallpaper changed', 'success'],
    ['is rejected', false, 'Failed to change wallpaper', 'error'],
  ])('"Browse..." shows its own text when the wallpaper call %s', async (_, ok, text, type) => {
    const bridge = new FakeBridge().install();
    if (ok) bridge.resolve('pick_and_set_wallpaper', 'Wallpaper set: C:\\a.png');
    else bridge.reject('pick_and_set_wallpaper', 'PowerShell command failed');
    renderPage(<OptimizerPage />);
    fireEvent.click(screen.getByTestId('wallpaper-browse'));
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    await flush();
    expect(bridge.callsOf('pick_and_set_wallpaper').map((c) => c.args)).toEqual([{}]);
    expect(toastTexts()).toEqual([text]);
    expect(screen.getByTestId('toast').dataset.type).toBe(type);
  });
});

describe('Optimizer search', () => {
  const visible = () =>
    screen
      .queryAllByTestId(/^group-/)
      .map((group): [string, string[]] => [
        group.dataset.testid!.slice('group-'.length),
        [...group.querySelectorAll('[data-testid^=tweak-]:not([data-testid^=tweak-info])')].map((r) =>
          r.getAttribute('data-testid')!.slice('tweak-'.length),
        ),
      ]);

  it.each<[string, [string, string[]][]]>([
    ['mouse', [['Input', ['i1', 'i2']], ['Wallpaper', []]]],
    ['MeMory', [['Memory', ['m1', 'm2', 'm3', 'm4']], ['Wallpaper', []]]],
    ['no such tweak', [['Wallpaper', []]]],
    ['gpu', [['General', ['g4']], ['FPS', ['f2', 'f6']], ['Wallpaper', []]]],
  ])('the text %j shows %j', (query, want) => {
    renderPage(<OptimizerPage />, query);
    expect(visible()).toEqual(want);
  });

  it('shows every group when the text is empty', () => {
    renderPage(<OptimizerPage />);
    expect(visible().map(([name, ids]) => [name, ids.length])).toEqual([
      ['General', 8],
      ['FPS', 6],
      ['Input', 4],
      ['Memory', 4],
      ['Wallpaper', 0],
    ]);
  });

  it('shows the tooltip text on the information icon, and a click on it toggles nothing', () => {
    const bridge = new FakeBridge().install();
    renderPage(<OptimizerPage />);
    const info = screen.getByTestId('tweak-info-f4');
    expect(info.textContent).toBe('15.6ms → 0.5ms system timer');
    fireEvent.click(info);
    expect(bridge.calls).toEqual([]);
  });
});

describe('Optimizer in the layout', () => {
  it('is already filtered by the text typed into the title bar on another page', () => {
    render(
      <MemoryRouter initialEntries={['/network']} future={routerFuture}>
        <AppRoutes />
      </MemoryRouter>,
    );
    fireEvent.change(screen.getByTestId('search-input'), { target: { value: 'memory' } });
    fireEvent.click(screen.getByTestId('nav-optimizer'));
    expect(screen.queryAllByTestId(/^group-/).map((g) => g.dataset.testid)).toEqual(['group-Memory', 'group-Wallpaper']);
  });
});
