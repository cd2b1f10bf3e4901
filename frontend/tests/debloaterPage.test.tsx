import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DebloaterPage } from '../src/pages/DebloaterPage';
import { storageKeys } from '../src/state/storage';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { flush, renderPage, stored } from './fakes/renderPage';

const shown = () => screen.queryAllByTestId(/^app-/).map((row) => row.dataset.testid!.slice(4));
const count = () => screen.getByTestId('debloat-count').textContent;
const button = () => screen.queryByTestId('debloat-remove')?.textContent ?? null;
const message = () => screen.queryByTestId('debloat-message')?.textContent ?? null;
const preselected = ['xbox', 'news', 'maps', 'feedback', '3dviewer'];

/** The back end as it answers one id: removed, failed, or rejected outright. */
function answering(bridge: FakeBridge, outcome: Record<string, 'removed' | 'failed' | 'rejected'>) {
  return bridge.respond('remove_bloat_apps', (args) => {
    const [id] = (args as { appIds: string[] }).appIds;
    const what = outcome[id!] ?? 'removed';
    if (what === 'rejected') return Promise.reject('invalid args `appIds` for command `remove_bloat_apps`: x');
    return Promise.resolve(what === 'removed' ? 'Removed: 1, Failed: 0' : 'Removed: 0, Failed: 1');
  });
}

describe('Debloater page', () => {
  it('shows the 15 apps with five preselected on empty storage', () => {
    renderPage(<DebloaterPage />);
    expect(shown()).toHaveLength(15);
    expect([count(), button()]).toEqual(['5 selected', 'Remove Selected (5)']);
  });

  it('removes the selection one app per call behind the page layer, then drops and remembers them', async () => {
    const bridge = new FakeBridge().install();
    const first = deferred<string>();
    bridge.respond('remove_bloat_apps', () => first.promise);
    renderPage(<DebloaterPage />);
    fireEvent.click(screen.getByTestId('debloat-remove'));
    expect(screen.getByTestId('busy-text').textContent).toBe('Removing: 5 apps...');
    expect(button()).toBe('Removing...');
    answering(bridge, {});
    first.resolve('Removed: 1, Failed: 0');
    await flush();
    expect(bridge.callsOf('remove_bloat_apps').map((c) => c.args)).toEqual(preselected.map((id) => ({ appIds: [id] })));
    expect(message()).toBe('Removed: 5, Failed: 0');
    expect(shown()).toHaveLength(10);
    expect([count(), button()]).toEqual(['0 selected', null]);
    expect(stored(storageKeys.removedApps)).toEqual(preselected);
    expect(screen.queryByTestId('busy-layer')).toBeNull();
  });

  it('keeps the apps the back end failed to remove, selected, and stores only the others', async () => {
    window.localStorage.setItem(storageKeys.removedApps, '["cortana"]');
    answering(new FakeBridge().install(), { news: 'failed', maps: 'rejected' });
    renderPage(<DebloaterPage />);
    expect(shown()).not.toContain('cortana');
    fireEvent.click(screen.getByTestId('debloat-remove'));
    await flush();
    expect(message()).toBe('Removed: 3, Failed: 2');
    expect(shown().filter((id) => preselected.includes(id))).toEqual(['news', 'maps']);
    expect(button()).toBe('Remove Selected (2)');
    expect(stored(storageKeys.removedApps)).toEqual(['cortana', 'xbox', 'feedback', '3dviewer']);
  });

  it('shows the rejection in red when every call is rejected, and stores nothing', async () => {
    answering(new FakeBridge().install(), Object.fromEntries(preselected.map((id) => [id, 'rejected'] as const)));
    renderPage(<DebloaterPage />);
    fireEvent.click(screen.getByTestId('debloat-remove'));
    await flush();
    expect(message()).toBe('Error: invalid args `appIds` for command `remove_bloat_apps`: x');
    expect(screen.getByTestId('debloat-message').className).toContain('text-[#f87171]');
    expect(shown()).toHaveLength(15);
    expect(window.localStorage.getItem(storageKeys.removedApps)).toBeNull();
  });

  it('scrolls the message into view and shows a result that removed nothing as a failure', async () => {
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this);
    });
    try {
      answering(new FakeBridge().install(), Object.fromEntries(preselected.map((id) => [id, 'failed'] as const)));
      renderPage(<DebloaterPage />);
      fireEvent.click(screen.getByTestId('debloat-remove'));
      await flush();
      expect(message()).toBe('Removed: 0, Failed: 5');
      expect(screen.getByTestId('debloat-message').className).toContain('text-[#f87171]');
      expect(scrolled).toEqual([screen.getByTestId('debloat-message')]);
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });

  it('a page shown again during a removal shows it running, offers nothing twice, then shows its outcome', async () => {
    const bridge = new FakeBridge().install();
    const first = deferred<string>();
    bridge.respond('remove_bloat_apps', () => first.promise);
    const page = renderPage(<DebloaterPage />);
    fireEvent.click(screen.getByTestId('debloat-remove'));
    page.unmount();

    renderPage(<DebloaterPage />);
    expect(screen.getByTestId('busy-text').textContent).toBe('Removing: 5 apps...');
    expect(button()).toBe('Removing...');
    fireEvent.click(screen.getByTestId('debloat-remove'));
    answering(bridge, { maps: 'failed' });
    first.resolve('Removed: 1, Failed: 0');
    await flush();
    expect(bridge.callsOf('remove_bloat_apps').map((c) => c.args)).toEqual(preselected.map((id) => ({ appIds: [id] })));
    expect(message()).toBe('Removed: 4, Failed: 1');
    expect(shown().filter((id) => preselected.includes(id))).toEqual(['maps']);
    expect(button()).toBe('Remove Selected (1)');
    expect(stored(storageKeys.removedApps)).toEqual(['xbox', 'news', 'feedback', '3dviewer']);
    expect(screen.queryByTestId('busy-layer')).toBeNull();
  });

  it('selects by a click on the row; deselecting all hides the button', () => {
    renderPage(<DebloaterPage />);
    fireEvent.click(screen.getByTestId('app-cortana'));
    expect(count()).toBe('6 selected');
    for (const id of ['cortana', ...preselected]) fireEvent.click(screen.getByTestId(`app-${id}`));
    expect([count(), button()]).toEqual(['0 selected', null]);
  });

  it('finishes a removal after the page was left, over a stored value that is not a list', async () => {
    window.localStorage.setItem(storageKeys.removedApps, '{"not":"a list"}');
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('remove_bloat_apps', () => call.promise);
    const page = renderPage(<DebloaterPage />);
    expect(shown()).toHaveLength(15);
    for (const id of preselected.slice(1)) fireEvent.click(screen.getByTestId(`app-${id}`));
    fireEvent.click(screen.getByTestId('debloat-remove'));
    page.unmount();
    call.resolve('Removed: 1, Failed: 0');
    await flush();
    expect(stored(storageKeys.removedApps)).toEqual(['xbox']);
  });
});
