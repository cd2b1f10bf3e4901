// The window as a person sees it: the start screen animates, the cheaper effects draw what the live
// blurs drew, the window is never lighter than its colour before the page paints, no browser menu opens,
// and the monitor's header keeps its tabs inside the card.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { App, config, makeProfile, waitFor, xdotool } from '../lib/app.mjs';
import { compareImages, decodePng } from '../lib/png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const previousEffects = fs.readFileSync(path.join(here, '..', 'fixtures', 'previous_effects.css'), 'utf8');
const smoothAmbient = fs.readFileSync(path.join(here, '..', 'fixtures', 'smooth_ambient.css'), 'utf8');

// Everything on /optimizer that changes by itself between two screenshots (the live chart, the polled
// values) is hidden in both, so only the look of the layers is compared.
const kStill = `
  [data-testid="monitor-canvas"], [data-testid="monitor-value"], [data-testid="monitor-secondary"],
  [data-testid^="stat-tile-"] span:last-child { visibility: hidden !important; }`;
const kNoAmbient = '[data-testid="ambient-background"] { display: none !important; }';
const kNoOrbs = '.ambient-orb { display: none !important; }';

let app;
let pixelsFile;
before(async () => {
  const profile = makeProfile('look');
  pixelsFile = path.join(profile.root, 'pixels.jsonl');
  app = await App.launch(profile, {
    env: { GTK_MODULES: config.pixelsProbe, BRIMWELL_PIXELS_FILE: pixelsFile },
  });
  await app.waitUntilSettled();
});
after(async () => {
  await app?.quit();
});

test('the window shows only its colour #131416 where the page has not painted yet', async () => {
  // The start screen grows the window to 780 x 450; the probe has read the window back at its mapping
  // and in the strips that growth uncovered, before anything was drawn there.
  await app.waitForGeometry({ width: 780, height: 450 }, 'the window after the start screen');
  const lines = await waitFor(
    () => {
      const text = fs.existsSync(pixelsFile) ? fs.readFileSync(pixelsFile, 'utf8') : '';
      const records = text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
      return records.some((r) => r.event === 'grow') && records;
    },
    { what: 'the probe to read the grown window back' },
  );
  const mapped = lines.filter((r) => r.event === 'map');
  assert.ok(mapped.length >= 1, 'the probe saw the window mapped');
  for (const record of lines) {
    assert.ok(record.pixels > 0, `${record.event}: nothing was read back`);
    assert.equal(record.other, 0, `${record.event}: ${record.other} of ${record.pixels} pixels were ${record.colours}`);
  }
});

test('the start screen animates: frames arrive at "Loading modules..." with the logo showing', async () => {
  // A path that names no route runs the start screen anew in the same window; a frame recorder is put in
  // first, and the run is watched to its end.
  await app.session.execute(`
    window.__startFrames = [];
    let seen = false;
    const tick = () => {
      const status = document.querySelector('[data-testid="start-status"]');
      const logo = document.querySelector('[data-testid="start-logo"]');
      if (status) seen = true;
      window.__startFrames.push({ status: status ? status.textContent : null,
                                  logo: logo ? Number(getComputedStyle(logo).opacity) : null });
      if (!(seen && !status) && window.__startFrames.length < 5000) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    history.pushState(null, '', '/no-such-page');
    dispatchEvent(new PopStateEvent('popstate'));
    return true;`);
  await waitFor(() => app.session.execute('return window.__startFrames.some((f) => f.status !== null);'), {
    what: 'the start screen to show again',
  });
  await waitFor(async () => (await app.path()) === '/optimizer', { timeoutMs: 15_000, what: 'the Optimizer page' });
  const frames = await app.session.execute('return window.__startFrames;');
  const loading = frames.filter((f) => f.status === 'Loading modules...');
  const lit = loading.filter((f) => f.logo > 0);
  assert.ok(lit.length >= 1, `${frames.length} frames in all, ${loading.length} at "Loading modules...", none with the logo showing`);
});

// A screenshot of the page with `style` added and every animation held at `atMs`. The page's content
// security policy refuses inline style elements; a constructed sheet is the page's own object model and
// applies. That it applied is checked, so a refused sheet fails here rather than as a difference between
// two shots.
async function stillShot(name, style, atMs = 7000) {
  const hidden = await app.session.execute(
    `const [css, atMs] = arguments;
     if (!window.__e2eSheet) {
       window.__e2eSheet = new CSSStyleSheet();
       document.adoptedStyleSheets = [...document.adoptedStyleSheets, window.__e2eSheet];
     }
     window.__e2eSheet.replaceSync(css);
     for (const animation of document.getAnimations()) { animation.pause(); animation.currentTime = atMs; }
     const canvas = document.querySelector('[data-testid="monitor-canvas"]');
     return getComputedStyle(canvas).visibility === 'hidden';`,
    [kStill + style, atMs],
  );
  assert.ok(hidden, `the test's style sheet did not apply for ${name}`);
  return decodePng(fs.readFileSync(await app.screenshot(name)));
}

test('the cheaper effects draw what the live blurs drew', async (t) => {
  await app.waitUntilSettled();
  // The monitor has polled a few times, so the layout no longer changes but for its animations.
  await sleep(2500);
  const shot = (name, style) => stillShot(name, style);
  const shipped = await shot('look-shipped', '');
  const previous = await shot('look-previous-effects', previousEffects);
  const again = await shot('look-shipped-again', '');
  const bare = await shot('look-without-ambient', kNoAmbient);
  const orbless = await shot('look-without-orbs', kNoOrbs);

  const noise = compareImages(shipped, again);
  const change = compareImages(shipped, previous);
  const previousAmbient = compareImages(previous, bare);
  const shippedAmbient = compareImages(shipped, bare);
  // The orbs alone: the pre-drawn blur against the live one.
  const previousOrbs = compareImages(previous, orbless);
  const shippedOrbs = compareImages(shipped, orbless);
  const report = JSON.stringify({ noise, change, previousAmbient, shippedAmbient, previousOrbs, shippedOrbs });
  t.diagnostic(report);
  assert.ok(noise.meanDifference < 0.1, `two shots of the same look differ: ${report}`);
  // The ambient layer shows, in both looks, by about as much (within a tenth); and the two looks are the
  // same within a fraction of a level of colour.
  assert.ok(previousAmbient.meanDifference > 0.1, `the reference shows no ambient layer: ${report}`);
  assert.ok(
    Math.abs(previousAmbient.meanDifference - shippedAmbient.meanDifference) < 0.1 * previousAmbient.meanDifference,
    `the ambient layer shows by another amount: ${report}`,
  );
  assert.ok(previousOrbs.meanDifference > 0.05, `the reference shows no orbs: ${report}`);
  assert.ok(
    Math.abs(previousOrbs.meanDifference - shippedOrbs.meanDifference) < 0.25 * previousOrbs.meanDifference,
    `the orbs show by another amount: ${report}`,
  );
  assert.ok(change.meanDifference < 0.25 && change.shareOver < 0.002, `the looks differ: ${report}`);
});

test('the stepped ambient animations show what smooth ones show at the same instant', async (t) => {
  await app.waitUntilSettled();
  const report = [];
  // Instants inside the intervals and spans of the layer-wide elements, one past their shared 120 s.
  for (const atMs of [2125, 4125, 7000, 45_600, 93_250, 131_500]) {
    const stepped = await stillShot(`ambient-stepped-${atMs}`, '', atMs);
    const smooth = await stillShot(`ambient-smooth-${atMs}`, smoothAmbient, atMs);
    report.push({ atMs, ...compareImages(stepped, smooth, 1) });
  }
  // The check can see the layer move: the smooth layer three seconds on.
  const later = await stillShot('ambient-smooth-later', smoothAmbient, 10_000);
  const moved = compareImages(await stillShot('ambient-smooth-7000-again', smoothAmbient, 7000), later, 1);
  t.diagnostic(JSON.stringify({ report, moved }));
  assert.ok(moved.meanDifference > 0.05, `the smooth layer shows no movement: ${JSON.stringify(moved)}`);
  for (const row of report) {
    // No pixel more than a level apart (beyond a few of the compositor's roundings), on average far less.
    assert.ok(row.shareOver < 0.001 && row.meanDifference < 0.05, JSON.stringify(report));
  }
});

test('the monitor header keeps its four tabs inside the card', async () => {
  await app.waitUntilSettled();
  const layout = await app.session.execute(`
    const card = document.querySelector('[data-testid="monitor-card"]').getBoundingClientRect();
    const header = document.querySelector('[data-testid="monitor-header"]');
    const tabs = ['cpu', 'gpu', 'ram', 'net'].map((n) => {
      const r = document.querySelector('[data-testid="monitor-tab-' + n + '"]').getBoundingClientRect();
      return { left: r.left, right: r.right };
    });
    return { cardLeft: card.left, cardRight: card.right, tabs, overflow: header.scrollWidth - header.clientWidth,
             simulated: !!document.querySelector('[data-testid="monitor-simulated-chart"]') };`);
  assert.ok(layout.simulated, 'the chart shows its "Simulated" mark (the back end answers zeros here)');
  assert.equal(layout.overflow, 0, JSON.stringify(layout));
  for (const tab of layout.tabs) assert.ok(tab.right <= layout.cardRight - 1 && tab.left >= layout.cardLeft, JSON.stringify(layout));
});

test('a right click opens no browser menu; a text field keeps its editing menu', async () => {
  await app.waitUntilSettled();
  const before = await app.visibleWindows();
  assert.equal(before.length, 1, `windows before: ${JSON.stringify(before)}`);
  for (const [testId, dx] of [['page-area', null], ['title-center', 12], ['monitor-card', null]]) {
    const at = await app.screenPointOf(testId, { dx });
    xdotool(['mousemove', '--sync', at.x, at.y], ['click', 3]);
    await sleep(700);
    assert.deepEqual(await app.visibleWindows(), before, `a right click on ${testId} opened a window`);
  }
  const field = await app.screenPointOf('search-input');
  xdotool(['mousemove', '--sync', field.x, field.y], ['click', 3]);
  try {
    await waitFor(async () => (await app.visibleWindows()).length === 2, { timeoutMs: 5_000, what: "the text field's menu" });
  } finally {
    xdotool(['key', 'Escape']);
  }
});
