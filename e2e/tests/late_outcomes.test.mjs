// Commands that take seconds on Windows (a restore point, a DNS change), held in the page's own channel
// between the page and the host while the user acts in the real window. The tests run in order in one
// window.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { App, makeProfile, waitFor, xdotool } from '../lib/app.mjs';
import { heldCount as heldCountOf, holdCommand, postedArgs, releaseHeld } from '../lib/channel.mjs';

const hold = (cmd, tweakId = null) => holdCommand(app, cmd, tweakId);
const heldCount = () => heldCountOf(app);
const release = () => releaseHeld(app);

const kShown = `return {
  names: [...document.querySelectorAll('[data-testid="restore-entry-name"]')].map((e) => e.textContent),
  createOff: document.querySelector('[data-testid="restore-open-form"]')?.disabled ?? null,
};`;

let app;
after(async () => {
  await app?.quit();
});

async function create(name) {
  await app.clickTestId('restore-open-form');
  const field = await waitFor(() => app.session.find('[data-testid="restore-name"]'), { what: 'the name field' });
  await app.session.type(field, name);
  await app.clickTestId('restore-create');
}

const shown = () => app.session.execute(kShown);
const storedNames = () =>
  app.session.execute(
    'return JSON.parse(localStorage.getItem("brimwell_restore_points") || "[]").map((e) => e.name);',
  );

test('leaving and coming back during a held creation keeps Create off and the late entry stored', async () => {
  app = await App.launch(makeProfile('late-outcomes'));
  await app.waitUntilSettled();
  await app.clickTestId('nav-restore');
  await create('Old');
  await waitFor(async () => (await shown()).names.join() === 'Old' && !(await shown()).createOff, {
    what: 'the entry Old',
  });

  await hold('apply_real_tweak', 'create_restore');
  await create('Slow');
  await waitFor(async () => (await heldCount()) === 1, { what: 'the held creation' });

  await app.clickTestId('nav-settings');
  await waitFor(() => app.hasTestId('page-settings'), { what: 'the Settings page' });
  await app.clickTestId('nav-restore');
  await waitFor(() => app.hasTestId('page-restore'), { what: 'the Restore page again' });
  assert.deepEqual(await shown(), { names: ['Old'], createOff: true });
  await app.screenshot('restore-shown-again-while-creating');

  await release();
  await waitFor(async () => (await shown()).names.join() === 'Slow,Old', { what: 'the late entry Slow' });
  assert.equal((await shown()).createOff, false);

  const deletes = await app.session.findAll('[data-testid="restore-delete"]');
  await app.session.click(deletes[1]);
  await waitFor(async () => (await shown()).names.join() === 'Slow', { what: 'Old to be deleted' });
  assert.deepEqual(await storedNames(), ['Slow']);
});

test('while a DNS change runs, Tab reaches only the title bar, and the change is stored when it ends', async (t) => {
  if (!app) {
    t.skip('the window of the test before is not there');
    return;
  }
  await app.clickTestId('nav-network');
  await waitFor(() => app.hasTestId('dns-Quad9'), { what: 'the Network page' });
  await hold('set_dns_servers');
  // A real click, so that the window has the keyboard and the button the focus.
  const at = await app.screenPointOf('dns-Quad9');
  xdotool(['mousemove', '--sync', at.x, at.y], ['click', 1]);
  await waitFor(async () => (await heldCount()) === 1, { what: 'the held DNS change' });

  // The layer is up and what it covers inert before any key is pressed: the held message leaves the page
  // before React has drawn the layer.
  await waitFor(
    () =>
      app.session.execute(`return !!document.querySelector('[data-testid="busy-layer"]')
        && !!document.querySelector('[data-testid="nav-settings"]')?.closest('[inert]');`),
    { what: 'the busy layer over an inert navigation' },
  );
  // Every focus change is logged in the page, and each Tab waits for the change it makes, so a slow
  // machine neither misses a focus nor reads one too early.
  await app.session.execute(`const e = document.activeElement;
    const entry = (t) => ({ id: t?.dataset?.testid ?? t?.tagName ?? null, covered: !!t && t !== document.body && !t.closest('header') });
    window.__focusSeen = [entry(e)];
    window.__focusMoves = 0;
    addEventListener('focusin', (event) => { ++window.__focusMoves; window.__focusSeen.push(entry(event.target)); }, true);
    addEventListener('focusout', () => ++window.__focusMoves, true);
    return true;`);
  const moves = () => app.session.execute('return window.__focusMoves;');
  for (let i = 0; i < 8; ++i) {
    const before = await moves();
    xdotool(['key', 'Tab']);
    await waitFor(async () => (await moves()) > before, { what: `the focus to move on Tab ${i + 1}` });
  }
  const seen = await app.session.execute('return window.__focusSeen;');
  assert.deepEqual(seen.filter((f) => f.covered), [], JSON.stringify(seen));
  assert.ok(seen.some((f) => f.id === 'search-input'), `the title bar stays reachable: ${JSON.stringify(seen)}`);
  assert.equal(await app.hasTestId('busy-layer'), true);

  await release();
  await waitFor(async () => !(await app.hasTestId('busy-layer')), { what: 'the DNS change to end' });
  assert.equal(await app.session.execute('return localStorage.getItem("brimwell_active_dns");'), 'Quad9');
  assert.equal(await heldCount(), 0);
});

test('Load beside a dismissed Optimizer toggle waits for it, then sends what the config says', async (t) => {
  if (!app) {
    t.skip('the window of the tests before is not there');
    return;
  }
  const storedG3 = () =>
    app.session.execute('return JSON.parse(localStorage.getItem("brimwell_tweak_states") || "{}").g3 ?? null;');
  await app.clickTestId('nav-presets');
  await app.clickTestId('config-new');
  await app.session.type(await app.session.find('[data-testid="config-name"]'), 'All off\uE007');
  await waitFor(() => app.hasTestId('config-row'), { what: 'the config All off' });

  await app.clickTestId('nav-optimizer');
  await hold('apply_real_tweak', 'g3');
  await app.clickTestId('tweak-g3');
  await waitFor(async () => (await heldCount()) === 1, { what: 'the held toggle of g3' });
  await app.clickTestId('busy-layer');
  await waitFor(async () => !(await app.hasTestId('busy-layer')), { what: 'the dismissed busy layer' });

  await app.clickTestId('nav-presets');
  await app.scriptClick('[data-testid="config-load"]');
  const busyText = await waitFor(
    () => app.session.execute('return document.querySelector(\'[data-testid="busy-text"]\')?.textContent;'),
    { what: "Load's busy layer" },
  );
  assert.equal(busyText, 'Enabling: Ultimate Performance Power Plan...');
  assert.equal(await app.hasTestId('toast'), false);
  assert.deepEqual(await postedArgs(app, 'apply_real_tweak').then((all) => all.filter((a) => a.tweakId === 'g3')), [
    { tweakId: 'g3', enable: true },
  ]);

  await release();
  await waitFor(
    () => app.session.execute('return document.querySelector("[data-testid=toast]")?.textContent === \'Loaded "All off"\';'),
    { what: 'the loaded toast' },
  );
  assert.deepEqual(await postedArgs(app, 'apply_real_tweak').then((all) => all.filter((a) => a.tweakId === 'g3')), [
    { tweakId: 'g3', enable: true },
    { tweakId: 'g3', enable: false },
  ]);
  assert.equal(await storedG3(), false);
  const active = await app.session.execute(
    'return document.querySelector(\'[data-testid="config-row"]\').hasAttribute("data-active");',
  );
  assert.equal(active, true, 'the config is marked active');
});
