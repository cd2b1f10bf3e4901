import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { quietDocument } from '../build/quietDocument';

const pageLoaded = vi.fn();

describe('the boot script', () => {
  let frames: FrameRequestCallback[];
  let sheet: HTMLLinkElement;

  beforeEach(() => {
    vi.resetModules();
    pageLoaded.mockClear();
    vi.doMock('../src/main', () => {
      pageLoaded();
      return {};
    });
    vi.useFakeTimers();
    frames = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    sheet = document.createElement('link');
    sheet.rel = 'stylesheet';
    sheet.media = 'print';
    sheet.setAttribute('data-main-stylesheet', '');
    document.body.append(sheet);
  });
  afterEach(() => sheet.remove());

  async function paintFrame() {
    for (const callback of frames.splice(0)) callback(performance.now());
    await vi.advanceTimersByTimeAsync(0);
  }

  it("starts the page's script and lets the main stylesheet apply only once the first frame is painted", async () => {
    await import('../src/boot');
    await vi.advanceTimersByTimeAsync(0);
    expect(pageLoaded).not.toHaveBeenCalled();
    expect(sheet.media).toBe('print');

    await paintFrame();
    await vi.waitFor(() => expect(pageLoaded).toHaveBeenCalledTimes(1));
    expect(sheet.media).toBe('all');

    await vi.advanceTimersByTimeAsync(1000);
    expect(pageLoaded).toHaveBeenCalledTimes(1);
  });

  it('starts the page anyway in a window that paints no frame, and once only', async () => {
    await import('../src/boot');
    await vi.advanceTimersByTimeAsync(249);
    expect(pageLoaded).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(pageLoaded).toHaveBeenCalledTimes(1));
    expect(sheet.media).toBe('all');

    await paintFrame();
    expect(pageLoaded).toHaveBeenCalledTimes(1);
  });
});

describe('the built document', () => {
  const built = [
    '<html><head>',
    '<link rel="stylesheet" href="/start.css" />',
    '<script type="module" crossorigin src="/assets/index-B00t.js"></script>',
    '<link rel="stylesheet" crossorigin href="/assets/index-Sh33t.css">',
    '</head><body><div id="root"></div>',
    '</body></html>',
  ].join('\n');

  it("preloads the page's script and links the main stylesheet after the content, applying to no screen", () => {
    const html = quietDocument(built, 'assets/main-Pag3.js');
    const head = html.slice(0, html.indexOf('</head>'));
    expect(head).toContain(
      '<script type="module" crossorigin src="/assets/index-B00t.js"></script>\n    <link rel="modulepreload" crossorigin href="/assets/main-Pag3.js">',
    );
    expect(head).not.toContain('index-Sh33t.css');
    expect(html).toMatch(
      /<div id="root"><\/div>\s*<link rel="stylesheet" crossorigin href="\/assets\/index-Sh33t\.css" media="print" data-main-stylesheet>\s*<\/body>/,
    );
  });

  it.each([
    ['no main stylesheet', built.replace(/\n<link rel="stylesheet" crossorigin[^\n]*/, ''), /no main stylesheet/],
    ['no boot script', built.replace(/\n<script[^\n]*/, ''), /no boot script/],
  ])('refuses a document with %s', (_, html, error) => {
    expect(() => quietDocument(html, 'assets/main-Pag3.js')).toThrow(error);
  });
});
