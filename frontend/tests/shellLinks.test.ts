import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
// The host injects this text into every page as it is: no modules, no build step.
import scriptText from '../../src/host/scripts/shell_links.js?raw';
import { FakeBridge } from './fakes/fakeBridge';

function runScript(): void {
  // Indirect eval: the script runs in the page's global scope, as an injected script does.
  (0, eval)(scriptText);
}

// Each run adds a listener to the body; a fresh body per test keeps the runs apart.
function freshBody(html: string): void {
  document.documentElement.replaceChild(document.createElement('body'), document.body);
  document.body.innerHTML = html;
}

/** Clicks and tells whether the script cancelled the default action. */
function click(element: Element): boolean {
  let prevented = false;
  // Runs after the script's body listener; it then cancels the click itself so that jsdom does not
  // try to navigate.
  const observe = (event: Event) => {
    prevented = event.defaultPrevented;
    event.preventDefault();
  };
  window.addEventListener('click', observe);
  element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  window.removeEventListener('click', observe);
  return prevented;
}

let bridge: FakeBridge;

beforeEach(() => {
  bridge = new FakeBridge().install().resolve('plugin:shell|open', null);
});

afterEach(() => {
  freshBody('');
});

describe('link clicks after the document is ready', () => {
  it.each([
    ['https address', '<a id="x" href="https://example.org/page" target="_blank">x</a>', 'https://example.org/page'],
    ['http address', '<a id="x" href="http://example.org/" target="_blank">x</a>', 'http://example.org/'],
    ['mail address', '<a id="x" href="mailto:team@example.org" target="_blank">x</a>', 'mailto:team@example.org'],
    ['phone number', '<a id="x" href="tel:+4930123" target="_blank">x</a>', 'tel:+4930123'],
  ])('opens a _blank link with an %s through the shell', (_, html, expected) => {
    freshBody(html);
    runScript();
    const prevented = click(document.getElementById('x')!);
    expect(prevented).toBe(true);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:shell|open', args: { path: expected } }]);
  });

  it.each([
    ['no target', '<a id="x" href="https://example.org/">x</a>'],
    ['target _self', '<a id="x" href="https://example.org/" target="_self">x</a>'],
    ['target in other case', '<a id="x" href="https://example.org/" target="_BLANK">x</a>'],
    ['ftp address', '<a id="x" href="ftp://example.org/file" target="_blank">x</a>'],
    ['script address', '<a id="x" href="javascript:void(0)" target="_blank">x</a>'],
    ['file address', '<a id="x" href="file:///etc/passwd" target="_blank">x</a>'],
    ['no href', '<a id="x" target="_blank">x</a>'],
    ['no link at all', '<span id="x">x</span>'],
  ])('leaves a click with %s to the web view', (_, html) => {
    freshBody(html);
    runScript();
    const prevented = click(document.getElementById('x')!);
    expect(prevented).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it('treats a click on an element inside a qualifying link like a click on the link', () => {
    freshBody('<a href="https://example.org/docs" target="_blank"><span><b id="inner">docs</b></span></a>');
    runScript();
    expect(click(document.getElementById('inner')!)).toBe(true);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:shell|open', args: { path: 'https://example.org/docs' } }]);
  });

  it('stops at the nearest link even when an outer link would qualify', () => {
    // Nested links cannot come from the parser, so the tree is built by hand.
    freshBody('');
    const outer = document.createElement('a');
    outer.href = 'https://example.org/outer';
    outer.target = '_blank';
    const inner = document.createElement('a');
    inner.href = 'https://example.org/inner';
    const span = document.createElement('span');
    inner.appendChild(span);
    outer.appendChild(inner);
    document.body.appendChild(outer);
    runScript();
    expect(click(span)).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it('leaves an SVG link to the web view without throwing', () => {
    // In the web view an SVG link's href and target are animated-string objects, not texts.
    freshBody('<svg><a><text id="x">x</text></a></svg>');
    const link = document.querySelector('svg a')!;
    Object.defineProperty(link, 'href', { value: { baseVal: 'https://example.org/', animVal: 'https://example.org/' } });
    Object.defineProperty(link, 'target', { value: { baseVal: '_blank', animVal: '_blank' } });
    const thrown: unknown[] = [];
    const onError = (event: ErrorEvent) => {
      thrown.push(event.error);
      event.preventDefault();
    };
    window.addEventListener('error', onError);
    runScript();
    const prevented = click(document.getElementById('x')!);
    window.removeEventListener('error', onError);
    expect(thrown).toEqual([]);
    expect(prevented).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it('leaves links alone in a page without the command channel', () => {
    delete window.__brimwell;
    freshBody('<a id="x" href="https://example.org/" target="_blank">x</a>');
    runScript();
    expect(click(document.getElementById('x')!)).toBe(false);
  });

  it('logs a refused open instead of leaving the rejection unhandled', async () => {
    bridge.reject('plugin:shell|open', 'Command plugin:shell|open not allowed by ACL');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    freshBody('<a id="x" href="https://example.org/" target="_blank">x</a>');
    runScript();
    expect(click(document.getElementById('x')!)).toBe(true);
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith(
        '[shell] could not open a link:',
        'Command plugin:shell|open not allowed by ACL',
      ),
    );
  });
});

describe('a script that runs before the document is ready', () => {
  it('installs its handler on DOMContentLoaded and not before', () => {
    freshBody('<a id="x" href="https://example.org/" target="_blank">x</a>');
    const readyState = vi.spyOn(document, 'readyState', 'get').mockReturnValue('loading');
    runScript();
    expect(click(document.getElementById('x')!)).toBe(false);
    expect(bridge.calls).toEqual([]);

    readyState.mockReturnValue('interactive');
    document.dispatchEvent(new Event('DOMContentLoaded', { bubbles: true }));
    expect(click(document.getElementById('x')!)).toBe(true);
    expect(bridge.calls).toHaveLength(1);
  });

  it('installs at once when the document is interactive', () => {
    freshBody('<a id="x" href="https://example.org/" target="_blank">x</a>');
    vi.spyOn(document, 'readyState', 'get').mockReturnValue('interactive');
    runScript();
    expect(click(document.getElementById('x')!)).toBe(true);
  });
});
