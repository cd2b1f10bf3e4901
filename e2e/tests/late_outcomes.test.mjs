// Commands that take seconds on Windows (a restore point, a DNS change), held in the page's own channel
// between the page and the host while the user acts in the real window. The two tests run in order in one
// window.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { App, makeProfile, waitFor, xdotool } from '../lib/app.mjs';

// Holds the messages of one command (and tweak id) on their way to the host until `__releaseHeld()`;
// the channel looks its message handler up on every call, so the handler's own postMessage is wrapped.
// A later hold replaces the earlier one and sends what that one still held.
const kHold = `
  const [cmd, tweakId] = arguments;
  window.__releaseHeld?.();
  const handler = window.webkit.messageHandlers.brimwell;
  const send = window.__sendUnheld ?? handler.postMessage.bind(handler);
  window.__sendUnheld = send;
  const held = [];
  // postMessage answers with a promise of the host's reply: a held message's promise settles once it
  // is sent and answered.
  handler.postMessage = (text) => {
    const message = JSON.parse(text);
    if (message.cmd !== cmd || (tweakId !== null && message.args?.tweakId !== tweakId)) return send(text);
    return new Promise((resolve, reject) => held.push({ text, resolve, reject }));
  };
  window.__held = () => held.length;
  window.__releaseHeld = () => {
    for (const { text, resolve, reject } of held.splice(0)) send(text).then(resolve, reject);
  };
  return window.webkit.messageHandlers.brimwell.postMessage !== send;`;

const hold = async (cmd, tweakId = null) =>
  assert.equal(await app.session.execute(kHold, [cmd, tweakId]), true, 'the channel took the holding handler');
const heldCount = () => app.session.execute('return window.__held();');
const release = () => app.session.execute('window.__releaseHeld(); return true;');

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
