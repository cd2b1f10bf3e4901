// The pages against the real back end in the real window: a switch the user ticks reaches the simulated
// registry, stays ticked after a restart, and a saved config brings it back after a change.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { App, makeProfile, waitFor } from '../lib/app.mjs';
import { kGameDvr, registryValue } from '../lib/registry.mjs';

const gameBarValue = (profile) =>
  registryValue(profile.registryFile, 'HKEY_CURRENT_USER', kGameDvr, 'AppCaptureEnabled')?.data;

/** Whether the Optimizer row of `id` shows ticked, once no command runs any more. */
async function settledTick(app, id) {
  return waitFor(
    async () => {
      const state = await app.session.execute(
        `const box = document.querySelector('[data-testid="tweak-' + arguments[0] + '"] [role=checkbox]');
         if (!box || document.querySelector('[data-testid="busy-layer"]')) return null;
         return box.getAttribute('aria-checked');`,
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
