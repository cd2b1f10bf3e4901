// The page in the real window: the start screen hands over to the Optimizer page in the working-size
// window, every navigation icon routes, and the live monitor draws. Parts of the page that do not carry
// their data-testid yet are skipped with a message.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App, centredAt, makeProfile, waitFor } from '../lib/app.mjs';

// The navigation bar's rows: the route, the button's test id and the test id of the page it shows.
const kPages = [
  ['/optimizer', 'nav-optimizer', 'page-optimizer'],
  ['/network', 'nav-network', 'page-network'],
  ['/debloater', 'nav-debloater', 'page-debloater'],
  ['/games', 'nav-games', 'page-games'],
  ['/presets', 'nav-presets', 'page-presets'],
  ['/settings', 'nav-settings', 'page-settings'],
  ['/restore', 'nav-restore', 'page-restore'],
];

let app;
before(async () => {
  app = await App.launch(makeProfile('frontend'));
});
after(async () => {
  await app?.quit();
});

test('the start screen grows the window to 780 x 450 and lands on the Optimizer page', async (t) => {
  if (!(await app.hasTestId('start-screen')) && (await app.path()) === '/') {
    t.skip('the page has no data-testid="start-screen" yet');
    return;
  }
  if ((await app.path()) === '/') await app.screenshot('start-screen');
  await waitFor(async () => (await app.path()) === '/optimizer', {
    timeoutMs: 15_000,
    what: 'the Optimizer route',
  });
  await app.waitForGeometry({ ...centredAt(780, 450), width: 780, height: 450 }, 'the window after the start screen');
  // The start screen replaced its own history entry: going back cannot return to it.
  assert.equal(await app.session.execute('return history.length;'), 1);
});

test('each navigation icon routes to its page', async (t) => {
  await app.waitUntilSettled();
  if (!(await app.hasTestId(kPages[0][1]))) {
    t.skip(`the navigation bar has no data-testid="${kPages[0][1]}" yet`);
    return;
  }
  // Backwards, so that every click changes the page (the Optimizer page is showing already).
  for (const [route, navId, pageId] of [...kPages].reverse()) {
    await t.test(route, async () => {
      await app.clickTestId(navId);
      await waitFor(async () => (await app.path()) === route, { what: `the route ${route}` });
      if (!(await app.hasTestId(pageId))) t.diagnostic(`the page at ${route} has no data-testid="${pageId}" yet`);
      await app.screenshot(`page-${route.slice(1)}`);
      // Exactly the clicked button is the active one.
      // The address changes before the render that marks the button: waited for.
      let current;
      await waitFor(
        async () => {
          current = await app.session.execute(
            'return [...document.querySelectorAll("[data-testid^=nav-][aria-current=page]")].map((e) => e.dataset.testid);',
          );
          return current.length === 1 && current[0] === navId;
        },
        { what: `only ${navId} to be the active button` },
      ).catch(() => {});
      assert.deepEqual(current, [navId]);
    });
  }
});

test('the live monitor draws its curve and fills its tiles after a few seconds', async (t) => {
  await app.waitUntilSettled();
  if (!(await app.hasTestId('monitor-canvas'))) {
    t.skip('the live monitor has no data-testid="monitor-canvas" yet');
    return;
  }
  // The curve is stroked in the accent #6b7280; nothing else on the canvas is near that colour and opaque.
  const accentPixels = () =>
    app.session.execute(`
      const canvas = document.querySelector('[data-testid="monitor-canvas"]');
      const context = canvas.getContext('2d');
      if (!context || canvas.width === 0 || canvas.height === 0) return 0;
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4)
        if (Math.abs(data[i] - 107) <= 16 && Math.abs(data[i + 1] - 114) <= 16 &&
            Math.abs(data[i + 2] - 128) <= 16 && data[i + 3] >= 200) count++;
      return count;`);
  await waitFor(async () => (await accentPixels()) >= 20, {
    timeoutMs: 8_000,
    what: 'the curve on the monitor canvas',
  });
  if (await app.hasTestId('stat-tile-cpu')) {
    const text = await app.session.execute(
      'return document.querySelector("[data-testid=stat-tile-cpu]").textContent;',
    );
    assert.match(text, /\d+%/, `the CPU tile shows no value: ${text}`);
  }
  await app.screenshot('live-monitor');
});
