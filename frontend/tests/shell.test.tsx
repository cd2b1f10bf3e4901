import { fireEvent, render, screen } from '@testing-library/react';
import { useLayoutEffect } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { describe, expect, it, vi } from 'vitest';
import { AppRoutes, routerFuture } from '../src/AppRouter';
import { navItems } from '../src/data/navItems';
import { AppLayout, useLayoutContext } from '../src/layout/AppLayout';
import { FakeBridge } from './fakes/fakeBridge';
import { LocationProbe } from './fakes/LocationProbe';
import { advance } from './fakes/time';

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]} future={routerFuture}>
      <AppRoutes />
      <LocationProbe />
    </MemoryRouter>,
  );
}

const path = () => screen.getByTestId('probe-path').textContent;
const navigationType = () => screen.getByTestId('probe-type').textContent;
const windowCommands = (bridge: FakeBridge) => bridge.commands().filter((cmd) => cmd.startsWith('plugin:'));

describe('routes', () => {
  it('shows the start screen on the root path, outside the layout', () => {
    renderAt('/');
    expect(screen.getByTestId('start-screen')).toBeTruthy();
    expect(screen.queryByTestId('app-layout')).toBeNull();
  });

  it.each([
    ['/optimizer', 'page-optimizer', 'General'],
    ['/network', 'page-network', 'DNS Presets'],
    ['/debloater', 'page-debloater', 'Removable Apps'],
    ['/games', 'page-games', 'Game Library'],
    ['/presets', 'page-presets', 'Configs'],
    ['/restore', 'page-restore', 'Restore Center'],
    ['/settings', 'page-settings', 'Settings'],
  ])('shows %s inside the layout with the monitor beside it', (route, pageId, title) => {
    renderAt(route);
    expect(screen.getByTestId(pageId).textContent).toContain(title);
    expect(screen.getByTestId('app-layout')).toBeTruthy();
    expect(screen.getByTestId('monitor-canvas')).toBeTruthy();
  });

  it.each(['/bogus', '/optimizer/extra', '/index.html', '/presets/custom/x'])(
    'sends %s back to the start screen, replacing the entry',
    (route) => {
      renderAt(route);
      expect(path()).toBe('/');
      expect(navigationType()).toBe('REPLACE');
      expect(screen.getByTestId('start-screen')).toBeTruthy();
    },
  );
});

describe('a path that names no route', () => {
  // Layout effects run in the commit, before the frame is painted: what they see is the first frame.
  function FirstFrameProbe({ seen }: { seen: string[] }) {
    useLayoutEffect(() => {
      seen.push(document.querySelector('[data-testid="start-screen"]') ? 'start screen' : 'empty');
    }, [seen]);
    return null;
  }

  it.each(['/bogus', '/optimizer/extra'])('%s draws the start screen in the first frame and runs it once', async (route) => {
    vi.useFakeTimers();
    const bridge = new FakeBridge().install().resolve('check_for_updates', null);
    const seen: string[] = [];
    render(
      <MemoryRouter initialEntries={['/settings', route]} initialIndex={1} future={routerFuture}>
        <AppRoutes />
        <FirstFrameProbe seen={seen} />
        <LocationProbe />
      </MemoryRouter>,
    );
    expect(seen).toEqual(['start screen']);
    expect(path()).toBe('/');
    await advance(1_000);
    expect(screen.getByTestId('start-status').textContent).toBe('Ready');
    expect(bridge.callsOf('check_for_updates')).toHaveLength(1);
    // The path was replaced: one step back is the page before it.
    fireEvent.click(screen.getByTestId('probe-back'));
    expect(path()).toBe('/settings');
  });
});

describe('a page that cannot be shown', () => {
  function Broken(): never {
    throw new Error('the page broke');
  }

  it('keeps the title bar, the navigation and the monitor, and the next page shows as usual', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <MemoryRouter initialEntries={['/network']} future={routerFuture}>
        <Routes>
          <Route element={<AppLayout />}>
            <Route path="/network" element={<Broken />} />
            <Route path="/games" element={<p data-testid="games">games</p>} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByTestId('page-area').textContent).toBe('This page could not be shown.');
    for (const testId of ['title-bar', 'window-close', 'nav-games', 'monitor-column'])
      expect(screen.getByTestId(testId)).toBeTruthy();
    fireEvent.click(screen.getByTestId('nav-games'));
    expect(screen.getByTestId('page-area').textContent).toBe('games');
    expect(screen.queryByTestId('page-error')).toBeNull();
  });
});

describe('navigation bar', () => {
  it('lists the seven pages in order with their labels', () => {
    renderAt('/optimizer');
    const labels = navItems.map((item) => screen.getByTestId(`nav-${item.path.slice(1)}`).getAttribute('aria-label'));
    expect(labels).toEqual(['Optimizer', 'Network', 'Debloater', 'Games', 'Config', 'Settings', 'Restore']);
  });

  it.each([
    ['/presets', 'nav-presets'],
    ['/optimizer', 'nav-optimizer'],
    ['/optimizer/', null],
  ])('on %s lights exactly %s', (route, active) => {
    renderAt(route);
    const lit = navItems
      .map((item) => screen.getByTestId(`nav-${item.path.slice(1)}`))
      .filter((button) => button.getAttribute('aria-current') === 'page')
      .map((button) => button.dataset.testid);
    expect(lit).toEqual(active ? [active] : []);
  });

  it('routes each icon to its page, adding history entries', () => {
    renderAt('/optimizer');
    for (const item of navItems) {
      fireEvent.click(screen.getByTestId(`nav-${item.path.slice(1)}`));
      expect(path()).toBe(item.path);
      expect(navigationType()).toBe('PUSH');
    }
    fireEvent.click(screen.getByTestId('probe-back'));
    expect(path()).toBe('/settings');
  });

  it('keeps the layout (and the search text) while pages change', () => {
    renderAt('/network');
    const layout = screen.getByTestId('app-layout');
    fireEvent.change(screen.getByTestId('search-input'), { target: { value: 'mouse' } });
    fireEvent.click(screen.getByTestId('nav-games'));
    expect(screen.getByTestId('app-layout')).toBe(layout);
    expect((screen.getByTestId('search-input') as HTMLInputElement).value).toBe('mouse');
  });
});

describe('the search text reaches the routed page', () => {
  function SearchProbe() {
    const { searchQuery } = useLayoutContext();
    return <span data-testid="search-probe">{searchQuery}</span>;
  }

  it('hands the text typed on another page to the page shown next', () => {
    render(
      <MemoryRouter initialEntries={['/network']} future={routerFuture}>
        <Routes>
          <Route element={<AppLayout />}>
            <Route path="/network" element={<div />} />
            <Route path="/optimizer" element={<SearchProbe />} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByTestId('search-input').getAttribute('placeholder')).toBe('search tweaks...');
    fireEvent.change(screen.getByTestId('search-input'), { target: { value: 'Memory' } });
    fireEvent.click(screen.getByTestId('nav-optimizer'));
    expect(screen.getByTestId('search-probe').textContent).toBe('Memory');
  });
});

describe('window buttons', () => {
  it.each([
    ['window-minimize', 'Minimize', 'plugin:window|minimize'],
    ['window-close', 'Close', 'plugin:window|close'],
  ])('%s asks the host once', (testId, label, cmd) => {
    const bridge = new FakeBridge().install().resolve(cmd, null);
    renderAt('/optimizer');
    const button = screen.getByTestId(testId);
    expect(button.getAttribute('aria-label')).toBe(label);
    fireEvent.click(button);
    expect(windowCommands(bridge)).toEqual([cmd]);
  });

  it.each([
    ['refused', (b: FakeBridge, cmd: string) => b.reject(cmd, `Command ${cmd} not allowed by ACL`)],
    ['failing with a record', (b: FakeBridge, cmd: string) => b.reject(cmd, { category: 'SystemError', details: null, message: 'x' })],
    ['hanging', (b: FakeBridge, cmd: string) => b.hang(cmd)],
  ])('ignores a %s request and shows nothing', async (_, arrange) => {
    const bridge = new FakeBridge().install();
    arrange(bridge, 'plugin:window|minimize');
    arrange(bridge, 'plugin:window|close');
    renderAt('/optimizer');
    const before = screen.getByTestId('title-bar').textContent;
    fireEvent.click(screen.getByTestId('window-minimize'));
    fireEvent.click(screen.getByTestId('window-close'));
    await Promise.resolve();
    expect(screen.getByTestId('title-bar').textContent).toBe(before);
    expect(windowCommands(bridge)).toEqual(['plugin:window|minimize', 'plugin:window|close']);
  });
});

describe('drag regions', () => {
  const targets: [string, (c: HTMLElement) => Element][] = [
    ['the frame', () => screen.getByTestId('app-layout')],
    ['the title bar', () => screen.getByTestId('title-bar')],
    ["the logo's box", () => screen.getByTestId('title-logo')],
    ["the search box's centring box", () => screen.getByTestId('title-center')],
  ];

  it.each(targets)('a press on %s and a few pixels of travel start moving the window', (_, find) => {
    const bridge = new FakeBridge().install().resolve('plugin:window|start_dragging', null);
    const { container } = renderAt('/optimizer');
    const target = find(container);
    fireEvent.mouseDown(target, { button: 0, detail: 1, screenX: 100, screenY: 100 });
    fireEvent.mouseMove(target, { buttons: 1, screenX: 101, screenY: 101 });
    expect(windowCommands(bridge)).toEqual([]);
    fireEvent.mouseMove(target, { buttons: 1, screenX: 103, screenY: 101 });
    fireEvent.mouseMove(target, { buttons: 1, screenX: 140, screenY: 120 });
    expect(windowCommands(bridge)).toEqual(['plugin:window|start_dragging']);
  });

  it.each<[string, { buttons: number; screenX: number; screenY: number }[]]>([
    ['a still press', []],
    ['travel after the button was let go', [{ buttons: 0, screenX: 150, screenY: 150 }]],
    ['travel within the threshold', [{ buttons: 1, screenX: 102, screenY: 102 }]],
  ])('%s does not move the window', (_, moves) => {
    const bridge = new FakeBridge().install().resolve('plugin:window|start_dragging', null);
    renderAt('/optimizer');
    const bar = screen.getByTestId('title-bar');
    fireEvent.mouseDown(bar, { button: 0, detail: 1, screenX: 100, screenY: 100 });
    for (const move of moves) fireEvent.mouseMove(bar, move);
    fireEvent.mouseMove(bar, { buttons: 0, screenX: 200, screenY: 200 });
    expect(windowCommands(bridge)).toEqual([]);
  });

  it('a press let go, then travel with the button held again elsewhere, does not move the window', () => {
    const bridge = new FakeBridge().install().resolve('plugin:window|start_dragging', null);
    renderAt('/optimizer');
    const bar = screen.getByTestId('title-bar');
    fireEvent.mouseDown(bar, { button: 0, detail: 1, screenX: 100, screenY: 100 });
    fireEvent.mouseUp(bar, { button: 0 });
    fireEvent.mouseMove(bar, { buttons: 1, screenX: 160, screenY: 100 });
    expect(windowCommands(bridge)).toEqual([]);
  });

  it('a still double press toggles maximized; a second one toggles back', () => {
    const bridge = new FakeBridge().install().resolve('plugin:window|start_dragging', null);
    bridge.resolve('plugin:window|internal_toggle_maximize', null);
    renderAt('/optimizer');
    const bar = screen.getByTestId('title-bar');
    for (let i = 0; i < 2; ++i) {
      fireEvent.mouseDown(bar, { button: 0, detail: 1, screenX: 100, screenY: 100 });
      fireEvent.mouseUp(bar, { button: 0 });
      fireEvent.mouseDown(bar, { button: 0, detail: 2, screenX: 100, screenY: 100 });
      // Travel after the second press is no drag: that press belongs to the toggle.
      fireEvent.mouseMove(bar, { buttons: 1, screenX: 140, screenY: 100 });
      fireEvent.mouseUp(bar, { button: 0 });
    }
    expect(windowCommands(bridge)).toEqual([
      'plugin:window|internal_toggle_maximize',
      'plugin:window|internal_toggle_maximize',
    ]);
  });

  it('a second double press that the view counts on from the first one still toggles back', () => {
    const bridge = new FakeBridge().install().resolve('plugin:window|start_dragging', null);
    bridge.resolve('plugin:window|internal_toggle_maximize', null);
    renderAt('/optimizer');
    const bar = screen.getByTestId('title-bar');
    const toggles = () => windowCommands(bridge).filter((c) => c.endsWith('internal_toggle_maximize')).length;
    for (const [detail, wanted] of [[1, 0], [2, 1], [3, 1], [4, 2], [5, 2], [6, 3]]) {
      fireEvent.mouseDown(bar, { button: 0, detail, screenX: 100, screenY: 100 });
      fireEvent.mouseUp(bar, { button: 0 });
      expect(toggles(), `after press ${detail}`).toBe(wanted);
    }
    // The first press of a new pair is a press like any other: held and moved, it moves the window.
    fireEvent.mouseDown(bar, { button: 0, detail: 7, screenX: 100, screenY: 100 });
    fireEvent.mouseMove(bar, { buttons: 1, screenX: 140, screenY: 100 });
    expect(windowCommands(bridge).at(-1)).toBe('plugin:window|start_dragging');
  });

  it.each<[string, (c: HTMLElement) => Element, number]>([
    ['the search field', () => screen.getByTestId('search-input'), 0],
    ['the logo picture', (c) => c.querySelector('[data-testid="title-logo"] img')!, 0],
    ['a navigation button', () => screen.getByTestId('nav-network'), 0],
    ['a navigation icon', (c) => c.querySelector('[data-testid="nav-network"] svg')!, 0],
    ['the Close button', () => screen.getByTestId('window-close'), 0],
    ['the page area', () => screen.getByTestId('page-area'), 0],
    ['the monitor canvas', () => screen.getByTestId('monitor-canvas'), 0],
    ['the title bar with the right button', () => screen.getByTestId('title-bar'), 2],
  ])('a press on %s does nothing to the window', (_, find, button) => {
    const bridge = new FakeBridge().install();
    const { container } = renderAt('/optimizer');
    fireEvent.mouseDown(find(container), { button, detail: 1, screenX: 100, screenY: 100 });
    fireEvent.mouseMove(find(container), { buttons: button === 2 ? 2 : 1, screenX: 150, screenY: 150 });
    fireEvent.mouseDown(find(container), { button, detail: 2 });
    expect(windowCommands(bridge)).toEqual([]);
  });

  it('ignores a refused drag', async () => {
    const bridge = new FakeBridge().install();
    bridge.reject('plugin:window|start_dragging', 'Command plugin:window|start_dragging not allowed by ACL');
    renderAt('/optimizer');
    fireEvent.mouseDown(screen.getByTestId('title-bar'), { button: 0, detail: 1, screenX: 0, screenY: 0 });
    fireEvent.mouseMove(screen.getByTestId('title-bar'), { buttons: 1, screenX: 20, screenY: 0 });
    expect(windowCommands(bridge)).toEqual(['plugin:window|start_dragging']);
    await Promise.resolve();
    expect(screen.getByTestId('app-layout')).toBeTruthy();
  });
});
