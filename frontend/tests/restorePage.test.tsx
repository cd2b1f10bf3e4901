import { fireEvent, screen } from '@testing-library/react';
import { startTransition } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import { RestorePage } from '../src/pages/RestorePage';
import { storageKeys } from '../src/state/storage';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { flush, renderPage, stored } from './fakes/renderPage';

const names = () => screen.queryAllByTestId('restore-entry-name').map((e) => e.textContent);

function typeName(text: string) {
  fireEvent.click(screen.getByTestId('restore-open-form'));
  fireEvent.change(screen.getByTestId('restore-name'), { target: { value: text } });
}

const older = { id: '1700000000000', name: 'Old point', date: '14/11/23, 22:13' };
const storedNames = () => (stored(storageKeys.restorePoints) as { name: string }[]).map((e) => e.name);
const openFormDisabled = () => (screen.getByTestId('restore-open-form') as HTMLButtonElement).disabled;

/** Over the stored "Old point", starts creating "Slow" on a page and returns the held call. */
function startHeldCreation() {
  window.localStorage.setItem(storageKeys.restorePoints, JSON.stringify([older]));
  const bridge = new FakeBridge().install();
  const call = deferred<string>();
  bridge.respond('apply_real_tweak', () => call.promise);
  const page = renderPage(<RestorePage />);
  typeName('Slow');
  fireEvent.click(screen.getByTestId('restore-create'));
  return { bridge, call, page };
}

describe('Restore page', () => {
  it.each([
    ['resolves', true, 'Before driver update'],
    ['is rejected', false, 'Before driver update (local)'],
  ])('a creation that %s adds the entry first, with the date, and stores the list', async (_, ok, name) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 4, 9, 5));
    window.localStorage.setItem(storageKeys.restorePoints, JSON.stringify([older]));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = new FakeBridge().install();
    if (ok) bridge.resolve('apply_real_tweak', 'Restore point created');
    else bridge.reject('apply_real_tweak', 'PowerShell command failed');
    renderPage(<RestorePage />);
    typeName('  Before driver update ');
    fireEvent.click(screen.getByTestId('restore-create'));
    await flush();
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([{ tweakId: 'create_restore', enable: true }]);
    expect(names()).toEqual([name, 'Old point']);
    expect(screen.getAllByTestId('restore-entry-date')[0]!.textContent).toBe('04/12/26, 09:05');
    expect(stored(storageKeys.restorePoints)).toEqual([
      { id: String(new Date(2026, 11, 4, 9, 5).getTime()), name, date: '04/12/26, 09:05' },
      older,
    ]);
    expect(screen.queryByTestId('restore-name')).toBeNull();
    if (!ok) expect(error).toHaveBeenCalledWith('Failed to create restore point:', 'PowerShell command failed');
  });

  it('keeps a deletion made while a creation runs, and disables creating meanwhile', async () => {
    window.localStorage.setItem(storageKeys.restorePoints, JSON.stringify([older]));
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('apply_real_tweak', () => call.promise);
    renderPage(<RestorePage />);
    typeName('New');
    fireEvent.click(screen.getByTestId('restore-create'));
    expect((screen.getByTestId('restore-create') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('restore-cancel'));
    expect((screen.getByTestId('restore-open-form') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('restore-delete'));
    expect(names()).toEqual([]);
    call.resolve('ok');
    await flush();
    expect(names()).toEqual(['New']);
    expect((stored(storageKeys.restorePoints) as { name: string }[]).map((e) => e.name)).toEqual(['New']);
  });

  it('a page shown again during a creation keeps creating off, shows the late entry, and deletes over storage', async () => {
    const { bridge, call, page } = startHeldCreation();
    page.unmount();

    renderPage(<RestorePage />);
    expect(names()).toEqual(['Old point']);
    expect(openFormDisabled()).toBe(true);
    call.resolve('created');
    await flush();
    expect(names()).toEqual(['Slow', 'Old point']);
    expect(openFormDisabled()).toBe(false);

    fireEvent.click(screen.getAllByTestId('restore-delete')[1]!);
    expect(names()).toEqual(['Slow']);
    expect(storedNames()).toEqual(['Slow']);
    expect(bridge.callsOf('apply_real_tweak')).toHaveLength(1);
  });

  it('a creation that ends while no page is shown is stored in front of the stored list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { call, page } = startHeldCreation();
    fireEvent.click(screen.getByTestId('restore-cancel'));
    fireEvent.click(screen.getByTestId('restore-delete'));
    page.unmount();
    call.reject('PowerShell command failed');
    await flush();
    expect(storedNames()).toEqual(['Slow (local)']);
    renderPage(<RestorePage />);
    expect(names()).toEqual(['Slow (local)']);
    expect(openFormDisabled()).toBe(false);
  });

  it('a page shown as a transition hears a creation that ends after it rendered and before its effects ran', async () => {
    const { call, page } = startHeldCreation();
    page.unmount();
    // Outside act, as in the window: the route change renders as a transition, and its effects run in a
    // task of their own after the commit.
    const reactGlobal = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const actEnvironment = reactGlobal.IS_REACT_ACT_ENVIRONMENT;
    reactGlobal.IS_REACT_ACT_ENVIRONMENT = false;
    const container = document.body.appendChild(document.createElement('div'));
    const root = createRoot(container);
    try {
      // The commit's mutations are seen in a microtask, before the effects' task: the command ends there.
      const watch = new MutationObserver(() => {
        if (!container.querySelector('[data-testid="page-restore"]')) return;
        watch.disconnect();
        call.resolve('created');
      });
      watch.observe(container, { childList: true, subtree: true });
      startTransition(() => root.render(<RestorePage />));
      await vi.waitFor(() => expect(openFormDisabled()).toBe(false));
      await new Promise((done) => setTimeout(done, 20));
      expect(names()).toEqual(['Slow', 'Old point']);
      expect(storedNames()).toEqual(['Slow', 'Old point']);
    } finally {
      root.unmount();
      container.remove();
      reactGlobal.IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
  });

  it('"Restore" sends the same command on any entry and logs a rejection; "Delete" sends nothing', async () => {
    window.localStorage.setItem(
      storageKeys.restorePoints,
      JSON.stringify([older, { ...older, id: '2', name: 'Second' }]),
    );
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = new FakeBridge().install().reject('apply_real_tweak', 'PowerShell command failed');
    renderPage(<RestorePage />);
    for (const button of screen.getAllByTestId('restore-restore')) fireEvent.click(button);
    await flush();
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([
      { tweakId: 'system_restore', enable: true },
      { tweakId: 'system_restore', enable: true },
    ]);
    expect(error).toHaveBeenCalledWith('Restore failed:', 'PowerShell command failed');
    expect(names()).toEqual(['Old point', 'Second']);
    fireEvent.click(screen.getAllByTestId('restore-delete')[0]!);
    expect(names()).toEqual(['Second']);
    expect((stored(storageKeys.restorePoints) as { name: string }[]).map((e) => e.name)).toEqual(['Second']);
    expect(bridge.calls).toHaveLength(2);
  });

  it.each(['not json', '{"a":1}', ''])('with the stored list %j shows the empty text and writes nothing', (text) => {
    window.localStorage.setItem(storageKeys.restorePoints, text);
    renderPage(<RestorePage />);
    expect(screen.getByTestId('restore-empty').textContent).toBe(
      'No restore points available. Click "Create Point" to save your current system state.',
    );
    expect(window.localStorage.getItem(storageKeys.restorePoints)).toBe(text);
  });

  it('creates only with a name and not on Enter', () => {
    const bridge = new FakeBridge().install();
    renderPage(<RestorePage />);
    typeName('   ');
    expect((screen.getByTestId('restore-create') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('restore-name'), { target: { value: 'x' } });
    fireEvent.keyDown(screen.getByTestId('restore-name'), { key: 'Enter' });
    expect(bridge.calls).toEqual([]);
    expect(document.activeElement).toBe(screen.getByTestId('restore-name'));
  });
});
