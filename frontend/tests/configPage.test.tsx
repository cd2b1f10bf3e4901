import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ConfigPage, exportFileName } from '../src/pages/ConfigPage';
import { storageKeys, type Config } from '../src/state/storage';
import { runTweakToggle, tweakToggles } from '../src/state/tweakToggles';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { flush, renderPage, stored, toastTexts } from './fakes/renderPage';
import { advance } from './fakes/time';

const rowNames = () => screen.queryAllByTestId('config-row-name').map((e) => e.textContent);
const activeRows = () =>
  screen.queryAllByTestId('config-row').filter((row) => row.hasAttribute('data-active')).map((row) => row.textContent);
const nth = (testId: string, n = 0) => screen.getAllByTestId(testId)[n]!;

function config(id: string, name: string, tweakStates: Record<string, boolean> = {}): Config {
  return { id, name, tweakStates, createdAt: Number(id) };
}

function blobText(blob: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsText(blob);
  });
}

function storeConfigs(...configs: Config[]) {
  window.localStorage.setItem(storageKeys.configs, JSON.stringify(configs));
}

describe('Config page saving', () => {
  it('saves the trimmed name first in the list with the stored Optimizer flags', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_765_000_000_000);
    window.localStorage.setItem(storageKeys.tweakStates, '{"g1":true,"f2":true,"m1":false}');
    storeConfigs(config('1', 'Older'));
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-new'));
    expect(document.activeElement).toBe(screen.getByTestId('config-name'));
    fireEvent.change(screen.getByTestId('config-name'), { target: { value: '  Ranked  ' } });
    fireEvent.click(screen.getByTestId('config-save'));
    expect(rowNames()).toEqual(['Ranked', 'Older']);
    expect(toastTexts()).toEqual(['Config "Ranked" saved']);
    expect(screen.queryByTestId('config-form')).toBeNull();
    expect((stored(storageKeys.configs) as Config[])[0]).toEqual({
      id: '1765000000000',
      name: 'Ranked',
      tweakStates: { g1: true, f2: true, m1: false },
      createdAt: 1_765_000_000_000,
    });
    expect(nth('config-row-info').textContent).toMatch(/^2 tweaks · /);
  });

  it('saves nothing under a blank name; Enter saves; Cancel clears the name', () => {
    renderPage(<ConfigPage />);
    expect(screen.getByTestId('config-empty').textContent).toBe(
      'No configs saved yet. Click "+ New Config" to save your current tweak settings.',
    );
    fireEvent.click(screen.getByTestId('config-new'));
    expect(screen.queryByTestId('config-empty')).toBeNull();
    fireEvent.change(screen.getByTestId('config-name'), { target: { value: '   ' } });
    expect((screen.getByTestId('config-save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId('config-name'), { key: 'Enter' });
    expect(rowNames()).toEqual([]);
    fireEvent.change(screen.getByTestId('config-name'), { target: { value: 'half typed' } });
    fireEvent.click(screen.getByTestId('config-cancel'));
    fireEvent.click(screen.getByTestId('config-new'));
    expect((screen.getByTestId('config-name') as HTMLInputElement).value).toBe('');
    fireEvent.change(screen.getByTestId('config-name'), { target: { value: 'Quick' } });
    fireEvent.keyDown(screen.getByTestId('config-name'), { key: 'Enter' });
    expect(rowNames()).toEqual(['Quick']);
    expect(toastTexts()).toEqual(['Config "Quick" saved']);
  });
});

describe('Config page loading', () => {
  it('applies only the differences, in catalogue order, and stores each flag the system took', async () => {
    window.localStorage.setItem(storageKeys.tweakStates, '{"g1":true,"g2":false,"g3":false,"i4":true}');
    storeConfigs(config('7', 'Ranked', { i4: true, g3: true, g2: true, g1: false }));
    const bridge = new FakeBridge().install();
    const calls = [deferred<string>(), deferred<string>(), deferred<string>()];
    bridge.respond('apply_real_tweak', () => calls[bridge.callsOf('apply_real_tweak').length - 1]!.promise);
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-load'));
    expect(screen.getByTestId('busy-text').textContent).toBe('Disabling: Disable Game Bar...');
    calls[0]!.resolve('ok');
    await flush();
    expect(screen.getByTestId('busy-text').textContent).toBe('Enabling: Disable Fullscreen Optimizations...');
    expect((stored(storageKeys.tweakStates) as Record<string, boolean>).g1).toBe(false);
    calls[1]!.reject('Unknown tweak: g2');
    await flush();
    calls[2]!.resolve('ok');
    await flush();
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([
      { tweakId: 'g1', enable: false },
      { tweakId: 'g2', enable: true },
      { tweakId: 'g3', enable: true },
    ]);
    const states = stored(storageKeys.tweakStates) as Record<string, boolean>;
    expect([states.g1, states.g2, states.g3, states.i4]).toEqual([false, false, true, true]);
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect(toastTexts()).toEqual(['Loaded "Ranked" (1 change failed)']);
    expect(activeRows()).toHaveLength(1);
    expect(window.localStorage.getItem(storageKeys.activeConfig)).toBe('7');
  });

  it('sends nothing when the config matches the stored flags', async () => {
    window.localStorage.setItem(storageKeys.tweakStates, '{"g1":true}');
    storeConfigs(config('7', 'Same', { g1: true, g2: false }));
    const bridge = new FakeBridge().install();
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-load'));
    await flush();
    expect(bridge.calls).toEqual([]);
    expect(toastTexts()).toEqual(['Loaded "Same"']);
  });

  it('waits for an Optimizer toggle still running, then compares with the flag it stored', async () => {
    storeConfigs(config('7', 'All off', {}));
    const bridge = new FakeBridge().install();
    const toggle = deferred<string>();
    bridge.respond('apply_real_tweak', () => toggle.promise);
    // A toggle whose busy layer was dismissed, still on its way to the system.
    const running = tweakToggles.start({ id: 'g3', name: 'Ultimate Performance Power Plan', wanted: true }, () =>
      runTweakToggle({ id: 'g3', name: 'Ultimate Performance Power Plan', wanted: true }),
    );
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-load'));
    await flush();
    expect(screen.getByTestId('busy-text').textContent).toBe('Enabling: Ultimate Performance Power Plan...');
    expect(bridge.callsOf('apply_real_tweak')).toHaveLength(1);
    expect(toastTexts()).toEqual([]);

    bridge.resolve('apply_real_tweak', 'ok');
    toggle.resolve('ok');
    await running;
    await flush();
    expect(bridge.callsOf('apply_real_tweak').map((call) => call.args)).toEqual([
      { tweakId: 'g3', enable: true },
      { tweakId: 'g3', enable: false },
    ]);
    expect((stored(storageKeys.tweakStates) as Record<string, boolean>).g3).toBe(false);
    expect(toastTexts()).toEqual(['Loaded "All off"']);
    expect(activeRows()).toHaveLength(1);
  });

  it('finishes a load after the page was left', async () => {
    storeConfigs(config('7', 'Ranked', { m3: true, m4: true }));
    const bridge = new FakeBridge().install();
    const first = deferred<string>();
    bridge.respond('apply_real_tweak', () => first.promise);
    const page = renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-load'));
    page.unmount();
    bridge.resolve('apply_real_tweak', 'ok');
    first.resolve('ok');
    await flush();
    const states = stored(storageKeys.tweakStates) as Record<string, boolean>;
    expect([states.m3, states.m4]).toEqual([true, true]);
    expect(window.localStorage.getItem(storageKeys.activeConfig)).toBe('7');
  });
});

describe('Config page rows', () => {
  it('overwrites a row with the current flags and keeps its place and the active mark', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(5_000);
    window.localStorage.setItem(storageKeys.tweakStates, '{"f1":true}');
    window.localStorage.setItem(storageKeys.activeConfig, '2');
    storeConfigs(config('2', 'First'), config('1', 'Second', { g1: true }));
    renderPage(<ConfigPage />);
    fireEvent.click(nth('config-overwrite', 1));
    expect(toastTexts()).toEqual(['Overwritten "Second" with current settings']);
    expect(stored(storageKeys.configs)).toEqual([
      config('2', 'First'),
      { id: '1', name: 'Second', tweakStates: { f1: true }, createdAt: 5_000 },
    ]);
    expect(activeRows()).toEqual([expect.stringContaining('First')]);
  });

  it.each([
    ['the active config', 0, null, []],
    ['another config', 1, '100', ['Alpha']],
  ])('deleting %s', (_, index, activeAfter, marked) => {
    window.localStorage.setItem(storageKeys.activeConfig, '100');
    storeConfigs(config('100', 'Alpha'), config('200', 'Beta'));
    renderPage(<ConfigPage />);
    const name = rowNames()[index];
    fireEvent.click(nth('config-delete', index));
    expect(toastTexts()).toEqual([`Deleted "${name}"`]);
    expect(window.localStorage.getItem(storageKeys.activeConfig)).toBe(activeAfter);
    expect(activeRows().map((text) => text!.replace(/0 tweaks.*/, ''))).toEqual(marked);
    expect((stored(storageKeys.configs) as Config[]).map((c) => c.name)).toEqual(rowNames());
  });

  it('renames on Enter or Save with a trimmed name, never to a blank one, and not on Escape', () => {
    storeConfigs(config('100', 'Alpha'));
    renderPage(<ConfigPage />);
    const edit = (text: string) => {
      fireEvent.click(screen.getByTestId('config-rename'));
      fireEvent.change(screen.getByTestId('config-rename-field'), { target: { value: text } });
    };
    edit('Changed');
    fireEvent.keyDown(screen.getByTestId('config-rename-field'), { key: 'Escape' });
    expect(rowNames()).toEqual(['Alpha']);
    edit('   ');
    fireEvent.click(screen.getByTestId('config-rename-save'));
    expect(screen.getByTestId('config-rename-field')).toBeTruthy();
    fireEvent.change(screen.getByTestId('config-rename-field'), { target: { value: ' Beta ' } });
    fireEvent.keyDown(screen.getByTestId('config-rename-field'), { key: 'Enter' });
    expect(rowNames()).toEqual(['Beta']);
    expect((stored(storageKeys.configs) as Config[])[0]!.name).toBe('Beta');
    expect(toastTexts()).toEqual([]);
  });

  it.each([
    ['Ranked', 'Ranked.json'],
    ['My cfg #1', 'My_cfg__1.json'],
    ['Zürich/🎮', 'Z_rich__.json'],
  ])('exports %j as %s', (name, file) => {
    expect(exportFileName(name)).toBe(file);
  });

  it('offers the config as a JSON download indented by two spaces', async () => {
    const made: Blob[] = [];
    const names: string[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      made.push(blob);
      return 'blob:config';
    });
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    storeConfigs(config('9', 'Ranked', { g1: true }));
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-export'));
    expect(names).toEqual(['Ranked.json']);
    expect(made[0]!.type).toBe('application/json');
    expect(await blobText(made[0]!)).toBe(
      '{\n  "id": "9",\n  "name": "Ranked",\n  "tweakStates": {\n    "g1": true\n  },\n  "createdAt": 9\n}',
    );
    expect(toastTexts()).toEqual(['Exported "Ranked"']);
  });
});

describe('Config page toast', () => {
  it('"Open Folder" ends in the fallback text when the command is missing', async () => {
    const bridge = new FakeBridge().install();
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-open-folder'));
    await flush();
    expect(bridge.callsOf('open_config_folder').map((c) => c.args)).toEqual([{}]);
    expect(toastTexts()).toEqual(['Config folder: %APPDATA%/brimwell']);
  });

  it('a second message takes the slot and goes when the first one runs out', async () => {
    vi.useFakeTimers();
    storeConfigs(config('100', 'Alpha'));
    renderPage(<ConfigPage />);
    fireEvent.click(screen.getByTestId('config-overwrite'));
    await advance(1_000);
    fireEvent.click(screen.getByTestId('config-delete'));
    expect(toastTexts()).toEqual(['Deleted "Alpha"']);
    await advance(1_999);
    expect(toastTexts()).toEqual(['Deleted "Alpha"']);
    await advance(1);
    expect(toastTexts()).toEqual([]);
  });
});
