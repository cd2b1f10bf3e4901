import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SettingsPage } from '../src/pages/SettingsPage';
import { FakeBridge } from './fakes/fakeBridge';
import { flush, isTicked, renderPage } from './fakes/renderPage';

const ids = ['startup', 'tray', 'autopreset', 'restore', 'notifications', 'telemetry', 'updates'];
const ticks = () => ids.filter((id) => isTicked(`setting-${id}`));

describe('Settings page', () => {
  it('"Start with Windows" sends the wanted state and starts unticked again on the next showing', async () => {
    const bridge = new FakeBridge().install().resolve('apply_real_tweak', 'Applied');
    const first = renderPage(<SettingsPage />);
    expect(ticks()).toEqual(['tray', 'restore', 'notifications', 'updates']);
    fireEvent.click(screen.getByTestId('setting-startup'));
    await flush();
    expect(isTicked('setting-startup')).toBe(true);
    first.unmount();
    renderPage(<SettingsPage />);
    expect(isTicked('setting-startup')).toBe(false);
    fireEvent.click(screen.getByTestId('setting-startup'));
    await flush();
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([
      { tweakId: 'startup', enable: true },
      { tweakId: 'startup', enable: true },
    ]);
  });

  it('a rejected startup change keeps the old tick and is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeBridge().install().reject('apply_real_tweak', 'Access is denied. (os error 5)');
    renderPage(<SettingsPage />);
    fireEvent.click(screen.getByTestId('setting-startup'));
    await flush();
    expect(isTicked('setting-startup')).toBe(false);
    expect(error).toHaveBeenCalledWith('Failed to set startup:', 'Access is denied. (os error 5)');
  });

  it('the other six flip at once, send nothing and are forgotten when the page is left', () => {
    const bridge = new FakeBridge().install();
    const first = renderPage(<SettingsPage />);
    for (const id of ids.slice(1)) fireEvent.click(screen.getByTestId(`setting-${id}`));
    expect(ticks()).toEqual(['autopreset', 'telemetry']);
    first.unmount();
    renderPage(<SettingsPage />);
    expect(ticks()).toEqual(['tray', 'restore', 'notifications', 'updates']);
    expect(bridge.calls).toEqual([]);
    expect(window.localStorage.length).toBe(0);
  });
});
