// The pages with the keyboard alone, then with the pointer alone, in the real window: every switch row
// is a tab stop that Space toggles as a click does, the focus comes back after a window-wide busy layer,
// Escape dismisses the Optimizer's layer, and a page opens at its top. The tests run in order in one
// window.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App, makeProfile, waitFor, xdotool } from '../lib/app.mjs';
import { heldCount, holdCommand, postedArgs, releaseHeld, watchChannel } from '../lib/channel.mjs';

let app;
before(async () => {
  app = await App.launch(makeProfile('keyboard'));
  await app.waitUntilSettled();
  // A real click, so that the window is the active one and real keys reach the page.
  const logo = await app.screenPointOf('title-logo');
  xdotool(['mousemove', '--sync', logo.x, logo.y], ['click', 1]);
  await watchChannel(app);
});
after(async () => {
  await app?.quit();
});

const focusedId = () => app.session.execute('return document.activeElement?.dataset?.testid ?? null;');
const ticked = (testId) =>
  app.session.execute(`return document.querySelector('[data-testid="${testId}"]')?.getAttribute('aria-checked') ?? null;`);
const busy = () => app.hasTestId('busy-layer');
// Whether the focus shows the keyboard's cue (the pointer's focus shows none).
const cued = () => app.session.execute('return document.activeElement.matches(":focus-visible");');

/** Gives the row the focus as Tab would and makes sure it is in view. */
async function focusRow(testId) {
  const focused = await app.session.execute(
    `const row = document.querySelector('[data-testid="${testId}"]');
     row.scrollIntoView({ block: 'nearest' });
     row.focus();
     return document.activeElement === row && row.getAttribute('role') === 'switch' && row.tabIndex === 0;`,
  );
  assert.equal(focused, true, `${testId} takes the focus as a switch`);
}

/** Waits until no command runs and the row shows `state` ("true" or "false"). */
async function settle(testId, state) {
  await waitFor(async () => !(await busy()) && (await ticked(testId)) === state, {
    what: `${testId} to settle at ${state}`,
  });
}

async function realClick(testId) {
  const at = await app.screenPointOf(testId);
  xdotool(['mousemove', '--sync', at.x, at.y], ['click', 1]);
}

const kRows = [
  { page: 'optimizer', row: 'tweak-g1', tweakId: 'g1' },
  { page: 'network', row: 'tcp-nagle', tweakId: 'n1' },
  { page: 'debloater', row: 'app-news', tweakId: null },
  { page: 'games', open: 'game-optimize-cod', row: 'game-tweak-cod_fullscreen', tweakId: 'cod_fullscreen' },
  { page: 'settings', row: 'setting-startup', tweakId: 'startup' },
];

test('on every page a switch row toggled by Space sends what a click on it sends', async () => {
  for (const { page, open, row, tweakId } of kRows) {
    await app.clickTestId(`nav-${page}`);
    await waitFor(() => app.hasTestId(`page-${page}`), { what: `the ${page} page` });
    if (open) await app.clickTestId(open);
    await waitFor(() => app.hasTestId(row), { what: `the row ${row}` });
    const sentBefore = (await postedArgs(app, 'apply_real_tweak')).length;
    const before = await ticked(row);
    const after = before === 'true' ? 'false' : 'true';

    await focusRow(row);
    xdotool(['key', 'space']);
    await settle(row, after);
    await realClick(row);
    await settle(row, before);

    const sent = (await postedArgs(app, 'apply_real_tweak')).slice(sentBefore);
    const wanted = tweakId === null ? [] : [{ tweakId, enable: after === 'true' }, { tweakId, enable: before === 'true' }];
    assert.deepEqual(sent, wanted, `${row}: Space, then a click`);
  }
});

test('the focus comes back to the row whose switch a busy layer covered, and Tab goes on from there', async () => {
  await app.clickTestId('nav-optimizer');
  await waitFor(() => app.hasTestId('tweak-g3'), { what: 'the Optimizer rows' });
  await holdCommand(app, 'apply_real_tweak', 'g3');
  await focusRow('tweak-g3');
  xdotool(['key', 'space']);
  await waitFor(async () => (await heldCount(app)) === 1 && (await busy()), { what: 'the held toggle behind its layer' });
  assert.notEqual(await focusedId(), 'tweak-g3', 'the covered row keeps no focus while the layer is up');

  await releaseHeld(app);
  await settle('tweak-g3', 'true');
  await waitFor(async () => (await focusedId()) === 'tweak-g3', { what: 'the focus back on the row' });
  assert.equal(await cued(), true, 'the keyboard focus comes back with its cue');
  // The next stop is the row's information icon, which shows its text for the focus as for the pointer.
  xdotool(['key', 'Tab']);
  await waitFor(async () => (await focusedId()) === 'tweak-info-g3', { what: 'Tab to reach the information icon' });
  const tip = await app.session.execute(
    `const tip = document.querySelector('[data-testid="tweak-info-g3"] span');
     return { shown: getComputedStyle(tip).display !== 'none', text: tip.textContent };`,
  );
  assert.deepEqual(tip, { shown: true, text: 'Max CPU clock, no power throttling' });
  // A key on the icon is the icon's: the row keeps its tick.
  xdotool(['key', 'space']);
  xdotool(['key', 'Tab']);
  await waitFor(async () => (await focusedId()) === 'tweak-g4', { what: 'Tab to reach the next row' });
  assert.equal(await ticked('tweak-g3'), 'true');
  assert.equal(await busy(), false);
});

test("Escape dismisses the Optimizer's busy layer as a click does, and the toggle still ends", async () => {
  await holdCommand(app, 'apply_real_tweak', 'g5');
  await realClick('tweak-g5');
  await waitFor(async () => (await heldCount(app)) === 1 && (await busy()), { what: 'the held toggle behind its layer' });
  xdotool(['key', 'Escape']);
  await waitFor(async () => !(await busy()), { what: 'Escape to dismiss the layer' });
  assert.equal(await heldCount(app), 1, 'the toggle goes on');
  // The row was clicked: its focus comes back as the pointer gave it, with no cue.
  assert.deepEqual([await focusedId(), await cued()], ['tweak-g5', false]);
  assert.equal(await ticked('tweak-g5'), 'false');

  await releaseHeld(app);
  await settle('tweak-g5', 'true');
  assert.equal(
    await app.session.execute('return JSON.parse(localStorage.getItem("brimwell_tweak_states")).g5;'),
    true,
  );
});

test('a page opens at its top, wherever the page before was scrolled to', async () => {
  const scrollTop = () => app.session.execute('return document.querySelector(\'[data-testid="page-area"]\').scrollTop;');
  await app.clickTestId('nav-games');
  await waitFor(() => app.hasTestId('page-games'), { what: 'the Games page' });
  await app.clickTestId('game-optimize-valorant');
  await app.session.execute(
    'const area = document.querySelector(\'[data-testid="page-area"]\'); area.scrollTop = area.scrollHeight; return true;',
  );
  assert.ok((await scrollTop()) > 100, 'the Games page scrolls');

  await app.clickTestId('nav-debloater');
  await waitFor(() => app.hasTestId('page-debloater'), { what: 'the Debloater page' });
  assert.equal(await scrollTop(), 0);
  const header = await app.session.execute(
    `const area = document.querySelector('[data-testid="page-area"]').getBoundingClientRect();
     const first = document.querySelector('[data-testid="page-debloater"] h2').getBoundingClientRect();
     return first.top >= area.top && first.bottom <= area.bottom;`,
  );
  assert.equal(header, true, "the Debloater's header is in view");
});
