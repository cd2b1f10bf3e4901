import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { describe, expect, it, vi } from 'vitest';
import { AppRoutes, routerFuture } from '../src/AppRouter';
import { storageKeys } from '../src/state/storage';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { LocationProbe } from './fakes/LocationProbe';
import { flush, isTicked, stored } from './fakes/renderPage';

const inert = (testId: string) => screen.getByTestId(testId).closest('[inert]') !== null;

describe('a window-wide busy layer', () => {
  it.each([
    {
      what: 'a DNS change',
      route: '/network',
      start: () => fireEvent.click(screen.getByTestId('dns-Quad9')),
      command: 'set_dns_servers',
      isStored: () => window.localStorage.getItem(storageKeys.activeDns) === 'Quad9',
      isShown: () => screen.getByTestId('dns-Quad9').getAttribute('aria-pressed') === 'true',
    },
    {
      what: 'a TCP/IP switch',
      route: '/network',
      start: () => fireEvent.click(screen.getByTestId('tcp-ecn')),
      command: 'apply_real_tweak',
      isStored: () => (stored(storageKeys.tcpStates) as Record<string, boolean>).ecn === true,
      isShown: () => isTicked('tcp-ecn'),
    },
    {
      what: 'a game tweak',
      route: '/games',
      start: () => {
        fireEvent.click(screen.getByTestId('game-optimize-cod'));
        fireEvent.click(screen.getByTestId('game-tweak-cod_timer'));
      },
      command: 'apply_real_tweak',
      isStored: () =>
        (stored(storageKeys.gameTweakStates) as Record<string, Record<string, boolean>>).cod?.cod_timer === true,
      isShown: () => screen.getByTestId('game-cod').textContent!.includes('1 active'),
    },
  ])('over $what makes all but the title bar inert; the outcome is stored after leaving', async (c) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond(c.command, () => call.promise);
    render(
      <MemoryRouter initialEntries={['/settings', c.route]} initialIndex={1} future={routerFuture}>
        <AppRoutes />
        <LocationProbe />
      </MemoryRouter>,
    );
    const nav = screen.getByTestId('nav-settings');
    nav.focus();
    c.start();
    expect(screen.getByTestId('busy-layer')).toBeTruthy();
    expect(['nav-settings', 'page-area', 'monitor-column'].map(inert)).toEqual([true, true, true]);
    expect(['title-bar', 'search-input', 'window-close', 'busy-layer'].map(inert)).toEqual([false, false, false, false]);
    expect(document.activeElement).not.toBe(nav);

    // Left by the history (the one way out the layer leaves), then the command ends.
    fireEvent.click(screen.getByTestId('probe-back'));
    expect(screen.getByTestId('probe-path').textContent).toBe('/settings');
    expect(inert('nav-settings')).toBe(false);
    call.resolve('done');
    await flush();
    expect(c.isStored()).toBe(true);

    fireEvent.click(screen.getByTestId(`nav-${c.route.slice(1)}`));
    if (c.route === '/games') fireEvent.click(screen.getByTestId('game-optimize-cod'));
    expect(c.isShown()).toBe(true);
    expect(bridge.callsOf(c.command)).toHaveLength(1);
  });

  it('on a page shown again while its command runs covers that page too, until the command ends', async () => {
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('set_dns_servers', () => call.promise);
    render(
      <MemoryRouter initialEntries={['/settings', '/network']} initialIndex={1} future={routerFuture}>
        <AppRoutes />
        <LocationProbe />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByTestId('dns-Google'));
    fireEvent.click(screen.getByTestId('probe-back'));
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    fireEvent.click(screen.getByTestId('nav-network'));
    expect(screen.getByTestId('busy-text').textContent).toBe('Applying DNS: Google...');
    expect(inert('nav-settings')).toBe(true);
    call.resolve('DNS set to 8.8.8.8, 8.8.4.4');
    await flush();
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect(inert('nav-settings')).toBe(false);
    expect(screen.getByTestId('dns-active').textContent).toBe('Active: 8.8.8.8, 8.8.4.4');
  });
});
