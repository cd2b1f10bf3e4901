import { act, fireEvent, render, screen } from '@testing-library/react';
import postcss from 'postcss';
import { StrictMode, type ReactNode } from 'react';
import { hydrateRoot } from 'react-dom/client';
import { renderToStaticMarkup } from 'react-dom/server';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import indexHtml from '../index.html?raw';
import startCss from '../public/start.css?raw';
import { routerFuture, showsStartScreen } from '../src/AppRouter';
import { StartScreen } from '../src/layout/StartScreen';
import { FakeBridge } from './fakes/fakeBridge';
import { LocationProbe } from './fakes/LocationProbe';
import { advance } from './fakes/time';

const kDownload = 'https://downloads.example.org/brimwell-3.1.0-setup.exe';

function renderStart(wrap: (node: ReactNode) => ReactNode = (node) => node) {
  return render(
    wrap(
      <MemoryRouter initialEntries={['/']} future={routerFuture}>
        <Routes>
          <Route path="/" element={<StartScreen />} />
          <Route path="/optimizer" element={<div data-testid="optimizer" />} />
        </Routes>
        <LocationProbe />
      </MemoryRouter>,
    ),
  );
}

const statusText = () => screen.queryByTestId('start-status')?.textContent ?? null;
const progress = () => Number(screen.getByTestId('start-progress').getAttribute('aria-valuenow'));
const statusWord = () => screen.getByTestId('start-screen').dataset.status;
const path = () => screen.getByTestId('probe-path').textContent;

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = new FakeBridge()
    .install()
    .resolve('check_for_updates', null)
    .resolve('plugin:window|set_size', null)
    .resolve('plugin:window|center', null)
    .resolve('plugin:shell|open', null);
});

describe('the start sequence', () => {
  it('runs its steps with their timings and lands on the Optimizer, replacing its entry', async () => {
    renderStart();
    await advance(0);
    expect([statusWord(), statusText(), progress()]).toEqual(['initializing', 'Initializing...', 10]);
    await advance(399);
    expect(statusText()).toBe('Initializing...');
    expect(bridge.commands()).toEqual([]);

    await advance(1);
    expect([statusWord(), statusText(), progress()]).toEqual(['loading', 'Loading modules...', 70]);
    expect(bridge.calls).toEqual([{ cmd: 'check_for_updates', args: {} }]);

    await advance(599);
    expect(statusText()).toBe('Loading modules...');
    await advance(1);
    expect([statusWord(), statusText(), progress()]).toEqual(['ready', 'Ready', 100]);

    await advance(499);
    expect(bridge.callsOf('plugin:window|set_size')).toEqual([]);
    await advance(1);
    expect(bridge.commands().slice(1)).toEqual(['plugin:window|set_size', 'plugin:window|center']);
    expect(bridge.callsOf('plugin:window|set_size')[0]!.args).toEqual({ width: 780, height: 450 });

    await advance(99);
    expect(screen.queryByTestId('optimizer')).toBeNull();
    await advance(1);
    expect(screen.getByTestId('optimizer')).toBeTruthy();
    expect(path()).toBe('/optimizer');
    expect(screen.getByTestId('probe-type').textContent).toBe('REPLACE');

    // The start screen left no history entry behind.
    fireEvent.click(screen.getByTestId('probe-back'));
    expect(path()).toBe('/optimizer');
  });

  it('waits as long as the update check takes, with no limit of its own', async () => {
    bridge.hang('check_for_updates');
    renderStart();
    await advance(60_000);
    expect([statusText(), progress()]).toEqual(['Loading modules...', 70]);
    expect(bridge.commands()).toEqual(['check_for_updates']);
  });

  it('counts its waits from the moment the slow check settles', async () => {
    let settle!: (value: unknown) => void;
    bridge.respond('check_for_updates', () => new Promise((resolve) => (settle = resolve)));
    renderStart();
    await advance(3_400);
    settle(null);
    await advance(599);
    expect(statusText()).toBe('Loading modules...');
    await advance(1);
    expect(statusText()).toBe('Ready');
    await advance(600);
    expect(path()).toBe('/optimizer');
  });
});

describe('update check outcomes', () => {
  it('shows "Update available!" for 600 ms and opens an https address once in the system browser', async () => {
    bridge.resolve('check_for_updates', kDownload);
    renderStart();
    await advance(400);
    expect(statusText()).toBe('Update available!');
    expect(progress()).toBe(70);
    expect(bridge.callsOf('plugin:shell|open')).toEqual([{ cmd: 'plugin:shell|open', args: { path: kDownload } }]);
    await advance(599);
    expect(statusText()).toBe('Update available!');
    await advance(1);
    expect(statusText()).toBe('Ready');
    await advance(600);
    expect(path()).toBe('/optimizer');
    expect(bridge.callsOf('plugin:shell|open')).toHaveLength(1);
  });

  it.each([
    ['null', (b: FakeBridge) => b.resolve('check_for_updates', null), false],
    ['an empty text', (b: FakeBridge) => b.resolve('check_for_updates', ''), false],
    ['a number', (b: FakeBridge) => b.resolve('check_for_updates', 3), false],
    ['a rejection text', (b: FakeBridge) => b.reject('check_for_updates', 'Failed to check for updates: timed out'), false],
    ['a rejection record', (b: FakeBridge) => b.reject('check_for_updates', { category: 'NetworkError', details: null, message: 'x' }), false],
    ['an http address', (b: FakeBridge) => b.resolve('check_for_updates', 'http://downloads.example.org/setup.exe'), true],
    ['a file address', (b: FakeBridge) => b.resolve('check_for_updates', 'file:///C:/Windows/System32/cmd.exe'), true],
    ['a script address', (b: FakeBridge) => b.resolve('check_for_updates', 'javascript:alert(1)'), true],
    ['a bare https scheme', (b: FakeBridge) => b.resolve('check_for_updates', 'https://'), true],
    ['an address in capitals', (b: FakeBridge) => b.resolve('check_for_updates', 'HTTPS://example.org/x'), true],
  ])('with %s it opens nothing and goes on as without an update', async (_, arrange, warned) => {
    arrange(bridge);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderStart();
    const seen: (string | null)[] = [];
    for (let t = 0; t <= 1600; t += 50) {
      seen.push(statusText());
      await advance(50);
    }
    expect(seen).not.toContain('Update available!');
    expect(new Set(seen.filter(Boolean))).toEqual(new Set(['Initializing...', 'Loading modules...', 'Ready']));
    expect(bridge.callsOf('plugin:shell|open')).toEqual([]);
    expect(warn.mock.calls.length > 0).toBe(warned);
    expect(path()).toBe('/optimizer');
  });

  it('is not held up by a browser that fails to open', async () => {
    bridge.resolve('check_for_updates', kDownload).reject('plugin:shell|open', 'Command plugin:shell|open not allowed by ACL');
    renderStart();
    await advance(1600);
    expect(path()).toBe('/optimizer');
  });

  it('checks and opens once under the double effects of strict mode', async () => {
    bridge.resolve('check_for_updates', kDownload);
    renderStart((node) => <StrictMode>{node}</StrictMode>);
    await advance(1600);
    expect(bridge.commands()).toEqual([
      'check_for_updates',
      'plugin:shell|open',
      'plugin:window|set_size',
      'plugin:window|center',
    ]);
    expect(path()).toBe('/optimizer');
  });
});

describe('window requests', () => {
  it.each([
    ['set size is refused', 'plugin:window|set_size', ['plugin:window|set_size']],
    ['centring is refused', 'plugin:window|center', ['plugin:window|set_size', 'plugin:window|center']],
  ])('when %s the rest of the step is skipped and the pages still come', async (_, refused, sent) => {
    bridge.reject(refused, `Command ${refused} not allowed by ACL`);
    renderStart();
    await advance(1600);
    expect(bridge.commands().filter((cmd) => cmd.startsWith('plugin:window'))).toEqual(sent);
    expect(path()).toBe('/optimizer');
  });

  it('stops when the screen goes away before it is done', async () => {
    const { unmount } = renderStart();
    await advance(700);
    unmount();
    await advance(5_000);
    expect(bridge.commands()).toEqual(['check_for_updates']);
  });
});

describe('the animations', () => {
  it('draw their starting states before framer-motion is here, and run once it has arrived', async () => {
    // A fresh copy of the screen, whose animation library has not been fetched yet.
    vi.resetModules();
    vi.useRealTimers();
    const { StartScreen: FreshStartScreen } = await import('../src/layout/StartScreen');
    const { loadMotion } = await import('../src/layout/startMotion');
    render(
      <MemoryRouter initialEntries={['/']} future={routerFuture}>
        <FreshStartScreen />
      </MemoryRouter>,
    );
    const logo = screen.getByTestId('start-logo');
    expect(logo.className).toBe('start-logo start-logo-still');
    expect(stillRule('.start-logo-still')).toEqual(['opacity: 0', 'scale: 0.8']);
    const block = screen.getByTestId('start-progress').parentElement!;
    expect(block.className).toBe('start-block start-block-still');
    expect(stillRule('.start-block-still')).toEqual(['opacity: 0', 'translate: 0 10px']);
    expect(screen.getByTestId('start-progress').firstElementChild!.className).toBe('start-fill start-fill-still');
    expect(stillRule('.start-fill-still')).toEqual(['width: 0%']);
    expect(stillRule('.start-glow-still')).toEqual(['opacity: 0.3']);

    await act(async () => {
      await loadMotion();
    });
    // framer-motion's element, with its own starting state in place of the still one.
    const animated = screen.getByTestId('start-logo');
    expect(animated).not.toBe(logo);
    expect([animated.style.opacity, animated.style.scale]).toEqual(['0', '']);
    expect(animated.style.transform).toBe('scale(0.8)');
    expect(animated.className).toBe('start-logo');
  });
});

/** The declarations of the rule of `selector` in the document's own stylesheet. */
function stillRule(selector: string): string[] {
  const found: string[] = [];
  postcss.parse(startCss).walkRules((rule) => {
    if (rule.selector === selector)
      rule.each((node) => void (node.type === 'decl' && found.push(`${node.prop}: ${node.value}`)));
  });
  return found;
}

describe("the document's start screen", () => {
  const documentRoot = () => {
    const root = new DOMParser().parseFromString(indexHtml, 'text/html').getElementById('root')!;
    return document.importNode(root, true);
  };
  // A fresh copy of the screen, whose animation library has not been fetched yet (as at the page's start).
  async function freshStartRoute() {
    vi.resetModules();
    const { StartScreen: Fresh } = await import('../src/layout/StartScreen');
    return (
      <MemoryRouter initialEntries={['/']} future={routerFuture}>
        <Routes>
          <Route path="/" element={<Fresh />} />
        </Routes>
      </MemoryRouter>
    );
  }

  it('is the markup of the screen in its first state, but for what the document may not carry inline', async () => {
    const rendered = document.createElement('div');
    rendered.innerHTML = renderToStaticMarkup(await freshStartRoute());
    // The content-security policy refuses style attributes in the document; the logo is sized by its own.
    rendered.querySelector('img')!.removeAttribute('style');
    expect(documentRoot().firstElementChild!.isEqualNode(rendered.firstElementChild)).toBe(true);
  });

  it('is taken over as it stands: no element drawn anew, so its animations run on', async () => {
    vi.useRealTimers();
    const route = await freshStartRoute();
    const root = documentRoot();
    document.body.appendChild(root);
    const before = Array.from(root.querySelectorAll('*'));
    const errors: unknown[] = [];
    await act(async () => {
      hydrateRoot(root, route, { onRecoverableError: (error) => void errors.push(error) });
    });
    expect(errors).toEqual([]);
    const moving = Array.from(root.querySelectorAll('.loader-line, .loader-grid-pulse, .scanline-overlay'));
    expect(moving).toHaveLength(7);
    for (const element of [...moving, root.querySelector('[data-testid="start-screen"]')]) expect(before).toContain(element);
    root.remove();
  });

  it.each([
    ['/', true],
    ['/no-such-page', true],
    ['/optimizer/extra', true],
    ['/optimizer', false],
    ['/optimizer/', false],
    ['/Presets', false],
    ['/settings', false],
  ])('for %s is taken over by the route table: %s', (pathname, shown) => {
    expect(showsStartScreen(pathname)).toBe(shown);
  });
});
