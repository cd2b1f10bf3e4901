// The pages against the real back end in the real window: a switch the user ticks reaches the simulated
// registry, stays ticked after a restart, and a saved config brings it back after a change.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { App, makeProfile, waitFor, xdotool } from '../lib/app.mjs';
import { kGameDvr, registryValue } from '../lib/registry.mjs';

const gameBarValue = (profile) =>
  registryValue(profile.registryFile, 'HKEY_CURRENT_USER', kGameDvr, 'AppCaptureEnabled')?.data;

/** Whether the Optimizer row of `id` shows ticked, once no command runs any more. */
async function settledTick(app, id) {
  return waitFor(
    async () => {
      const state = await app.session.execute(
        `const row = document.querySelector('[data-testid="tweak-' + arguments[0] + '"][role=switch]');
         if (!row || document.querySelector('[data-testid="busy-layer"]')) return null;
         return row.getAttribute('aria-checked');`,
        [id],
      );
      return state === null ? null : { ticked: state === 'true' };
    },
    { what: `the row ${id} to settle` },
  ).then((state) => state.ticked);
}

async function launchOnOptimizer(profile) {
  const app = await App.launch(profile);
  try {
    await app.waitUntilSettled();
    await waitFor(() => app.hasTestId('tweak-g1'), { what: 'the Optimizer rows' });
  } catch (error) {
    await app.quit();
    throw error;
  }
  return app;
}

// The two tests run in order on one profile: the second goes on in the window the first restarted.
const profile = makeProfile('pages');
let app;
after(async () => {
  await app?.quit();
});

test('ticking "Disable Game Bar" writes the registry and is still ticked after a restart', async () => {
  const first = await launchOnOptimizer(profile);
  try {
    assert.equal(await settledTick(first, 'g1'), false);
    await first.clickTestId('tweak-g1');
    assert.equal(await settledTick(first, 'g1'), true);
    assert.equal(gameBarValue(profile), 0);
    await first.screenshot('optimizer-g1-ticked');
    assert.equal(await first.closeWindow(), 0);
  } finally {
    await first.quit();
  }

  app = await launchOnOptimizer(profile);
  assert.equal(await settledTick(app, 'g1'), true);
  assert.equal(gameBarValue(profile), 0);
});

test('loading a saved config brings a changed switch and its registry value back', async (t) => {
  if (!app) {
    t.skip('the window of the test before is not there');
    return;
  }
  await app.clickTestId('nav-presets');
  await app.clickTestId('config-new');
  await app.session.type(await app.session.find('[data-testid="config-name"]'), 'Ranked\uE007');
  await waitFor(() => app.hasTestId('config-row'), { what: 'the saved config' });

  await app.clickTestId('nav-optimizer');
  await app.clickTestId('tweak-g1');
  assert.equal(await settledTick(app, 'g1'), false);
  assert.equal(gameBarValue(profile), 1);

  await app.clickTestId('nav-presets');
  await app.scriptClick('[data-testid="config-load"]');
  await waitFor(
    () => app.session.execute('return document.querySelector("[data-testid=toast]")?.textContent === \'Loaded "Ranked"\';'),
    { what: 'the loaded toast' },
  );
  assert.equal(gameBarValue(profile), 0);
  await app.screenshot('config-loaded');

  await app.clickTestId('nav-optimizer');
  assert.equal(await settledTick(app, 'g1'), true);
});

test('a config toast keeps inside the window, and a row shows its buttons while one holds the focus', async (t) => {
  if (!app) {
    t.skip('the window of the tests before is not there');
    return;
  }
  const name = 'x'.repeat(200);
  await app.clickTestId('nav-presets');
  await app.clickTestId('config-new');
  await app.session.type(await app.session.find('[data-testid="config-name"]'), `${name}\uE007`);
  const box = await waitFor(
    () =>
      app.session.execute(`const toast = document.querySelector('[data-testid="toast"]');
        if (!toast || !toast.textContent.includes(arguments[0])) return null;
        const r = toast.getBoundingClientRect();
        return { left: r.left, right: r.right, width: window.innerWidth };`, [name]),
    { what: 'the saved toast' },
  );
  assert.ok(box.left >= 0 && box.right <= box.width, `the toast spans ${box.left}..${box.right} of ${box.width}`);
  await app.screenshot('config-long-name-toast');

  // The pointer off the rows: the buttons show for the focus alone. The opacity fades, so a row the
  // pointer has just left takes a moment to hide its buttons. A real click, so that the window is the
  // active one: a focus in a window that is not active matches no :focus-within.
  const logo = await app.screenPointOf('title-logo');
  xdotool(['mousemove', '--sync', logo.x, logo.y], ['click', 1]);
  const opacity = () =>
    app.session.execute(`const button = document.querySelector('[data-testid="config-row"] [data-testid="config-delete"]');
      return getComputedStyle(button.parentElement).opacity;`);
  await waitFor(async () => (await opacity()) === '0', { what: 'the buttons of a row neither hovered nor focused to hide' });
  await app.session.execute(
    'document.querySelector(\'[data-testid="config-row"] [data-testid="config-delete"]\').focus(); return true;',
  );
  await waitFor(async () => (await opacity()) === '1', { what: 'the focused row to show its buttons' });
});
