// A restore point takes minutes on Windows. Here the page's creation is held in the page's own channel,
// between the page and the host, while the user leaves the Restore page and comes back: the page shown
// again must keep "Create Point" off, show the entry when the creation ends, and a deletion then must not
// drop that entry from storage.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { App, makeProfile, waitFor } from '../lib/app.mjs';

// Holds every create_restore message on its way to the host until `__releaseHeldCreations()`; the
// channel looks its message handler up on every call, so the handler's own postMessage is wrapped.
const kHoldCreations = `
  const handler = window.webkit.messageHandlers.brimwell;
  const send = handler.postMessage.bind(handler);
  const held = [];
  handler.postMessage = (text) => {
    const message = JSON.parse(text);
    if (message.cmd === 'apply_real_tweak' && message.args && message.args.tweakId === 'create_restore') held.push(text);
    else send(text);
  };
  window.__heldCreations = () => held.length;
  window.__releaseHeldCreations = () => { for (const text of held.splice(0)) send(text); };
  return window.webkit.messageHandlers.brimwell.postMessage !== send;`;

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
  app = await App.launch(makeProfile('restore-leave'));
  await app.waitUntilSettled();
  await app.clickTestId('nav-restore');
  await create('Old');
  await waitFor(async () => (await shown()).names.join() === 'Old' && !(await shown()).createOff, {
    what: 'the entry Old',
  });

  assert.equal(await app.session.execute(kHoldCreations), true, 'the channel took the holding handler');
  await create('Slow');
  await waitFor(() => app.session.execute('return window.__heldCreations() === 1;'), { what: 'the held creation' });

  await app.clickTestId('nav-settings');
  await waitFor(() => app.hasTestId('page-settings'), { what: 'the Settings page' });
  await app.clickTestId('nav-restore');
  await waitFor(() => app.hasTestId('page-restore'), { what: 'the Restore page again' });
  assert.deepEqual(await shown(), { names: ['Old'], createOff: true });
  await app.screenshot('restore-shown-again-while-creating');

  await app.session.execute('window.__releaseHeldCreations(); return true;');
  await waitFor(async () => (await shown()).names.join() === 'Slow,Old', { what: 'the late entry Slow' });
  assert.equal((await shown()).createOff, false);

  const deletes = await app.session.findAll('[data-testid="restore-delete"]');
  await app.session.click(deletes[1]);
  await waitFor(async () => (await shown()).names.join() === 'Slow', { what: 'Old to be deleted' });
  assert.deepEqual(await storedNames(), ['Slow']);
});
