import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NetworkPage } from '../src/pages/NetworkPage';
import { storageKeys } from '../src/state/storage';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { flush, isTicked, renderPage, stored } from './fakes/renderPage';

const tcpIds = ['nagle', 'window', 'rss', 'autotuning', 'timestamps', 'ecn'];
const ticks = () => tcpIds.filter((id) => isTicked(`tcp-${id}`));
const pressed = () =>
  ['Cloudflare', 'Google', 'Quad9', 'OpenDNS'].filter(
    (name) => screen.getByTestId(`dns-${name}`).getAttribute('aria-pressed') === 'true',
  );

describe('Network DNS presets', () => {
  it('sends the preset, shows the busy layer, then marks it active and stores its name', async () => {
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('set_dns_servers', () => call.promise);
    renderPage(<NetworkPage />);
    fireEvent.click(screen.getByTestId('dns-Google'));
    expect(bridge.callsOf('set_dns_servers').map((c) => c.args)).toEqual([{ primary: '8.8.8.8', secondary: '8.8.4.4' }]);
    expect(screen.getByTestId('busy-text').textContent).toBe('Applying DNS: Google...');
    expect((screen.getByTestId('dns-Quad9') as HTMLButtonElement).disabled).toBe(true);
    call.resolve('DNS set to 8.8.8.8, 8.8.4.4');
    await flush();
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect(pressed()).toEqual(['Google']);
    expect(screen.getByTestId('dns-active').textContent).toBe('Active: 8.8.8.8, 8.8.4.4');
    expect(window.localStorage.getItem(storageKeys.activeDns)).toBe('Google');
  });

  it('keeps the active preset on a rejection and writes only to the console', async () => {
    window.localStorage.setItem(storageKeys.activeDns, 'Quad9');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeBridge().install().reject('set_dns_servers', 'No active network adapter found');
    renderPage(<NetworkPage />);
    fireEvent.click(screen.getByTestId('dns-Cloudflare'));
    await flush();
    expect(pressed()).toEqual(['Quad9']);
    expect(screen.getByTestId('dns-active').textContent).toBe('Active: 9.9.9.9, 149.112.112.112');
    expect(window.localStorage.getItem(storageKeys.activeDns)).toBe('Quad9');
    expect(error).toHaveBeenCalledWith('DNS change failed:', 'No active network adapter found');
    expect(screen.queryByTestId('busy-layer')).toBeNull();
  });

  it.each([
    [null, null],
    ['Elsewhere', 'Active: '],
  ])('with the stored name %j the active line reads %j', (name, line) => {
    if (name) window.localStorage.setItem(storageKeys.activeDns, name);
    renderPage(<NetworkPage />);
    expect(screen.queryByTestId('dns-active')?.textContent ?? null).toBe(line);
    expect(pressed()).toEqual([]);
  });
});

describe('Network TCP/IP rows', () => {
  it('start from the defaults and write all six back when shown', () => {
    window.localStorage.setItem(storageKeys.tcpStates, '{"ecn":true}');
    renderPage(<NetworkPage />);
    expect(ticks()).toEqual(['window', 'ecn']);
    expect(stored(storageKeys.tcpStates)).toEqual({
      nagle: false,
      window: true,
      rss: false,
      autotuning: false,
      timestamps: false,
      ecn: true,
    });
  });

  it.each([
    ['nagle', 'n1', "Enabling: Disable Nagle's Algorithm..."],
    ['timestamps', 'timestamps', 'Enabling: Disable TCP Timestamps...'],
    ['autotuning', 'n3', 'Enabling: Disable Auto-Tuning...'],
  ])('%s sends %s behind the busy layer and takes the tick the system took', async (id, tweakId, text) => {
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('apply_real_tweak', () => call.promise);
    renderPage(<NetworkPage />);
    fireEvent.click(screen.getByTestId(`tcp-${id}`));
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([{ tweakId, enable: true }]);
    expect(screen.getByTestId('busy-text').textContent).toBe(text);
    call.resolve('Applied');
    await flush();
    expect(isTicked(`tcp-${id}`)).toBe(true);
    expect((stored(storageKeys.tcpStates) as Record<string, boolean>)[id]).toBe(true);
    expect(screen.queryByTestId('busy-layer')).toBeNull();
  });

  it('a rejected row keeps its tick, stores nothing new and logs the rejection', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeBridge().install().reject('apply_real_tweak', 'Cannot open network interfaces key');
    renderPage(<NetworkPage />);
    fireEvent.click(screen.getByTestId('tcp-nagle'));
    await flush();
    expect(isTicked('tcp-nagle')).toBe(false);
    expect((stored(storageKeys.tcpStates) as Record<string, boolean>).nagle).toBe(false);
    expect(error).toHaveBeenCalledWith('TCP setting failed:', 'Cannot open network interfaces key');
    expect(screen.queryByTestId('busy-layer')).toBeNull();
  });

  it('"TCP Window Scaling" flips at once, sends nothing and survives the next showing', () => {
    const bridge = new FakeBridge().install();
    const first = renderPage(<NetworkPage />);
    fireEvent.click(screen.getByTestId('tcp-window'));
    expect(isTicked('tcp-window')).toBe(false);
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    first.unmount();
    renderPage(<NetworkPage />);
    expect(isTicked('tcp-window')).toBe(false);
    expect(bridge.calls).toEqual([]);
  });
});
