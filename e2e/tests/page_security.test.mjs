// What the window refuses: foreign content in frames or inline scripts, navigation away from the app,
// messages it cannot read (answered, never dropped), and replies meant for a page no longer shown.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { App, kOrigin, makeProfile, waitFor } from '../lib/app.mjs';

let app;
before(async () => {
  app = await App.launch(makeProfile('page-security'));
  await app.waitUntilSettled();
});
after(async () => {
  await app?.quit();
});

test('frames and inline scripts never run, whatever they hold', async (t) => {
  const cases = [
    ['a srcdoc frame', `const f = document.createElement('iframe');
       f.srcdoc = '<script>parent.__e2eRan = "srcdoc"</' + 'script>';
       document.body.appendChild(f);`],
    ['a data: frame', `const f = document.createElement('iframe');
       f.src = 'data:text/html,<script>parent.postMessage("data", "*")</' + 'script>';
       window.addEventListener('message', (e) => { window.__e2eRan = String(e.data); });
       document.body.appendChild(f);`],
    ['an inline script element', `const s = document.createElement('script');
       s.textContent = 'window.__e2eRan = "inline"';
       document.body.appendChild(s);`],
    ['an object element', `const o = document.createElement('object');
       o.data = 'data:text/html,<script>parent.__e2eRan = "object"</' + 'script>';
       document.body.appendChild(o);`],
  ];
  for (const [what, script] of cases) {
    await t.test(what, async () => {
      await app.session.execute(`window.__e2eRan = undefined; ${script} return true;`);
      await sleep(500);
      assert.equal(await app.session.execute('return window.__e2eRan === undefined ? null : window.__e2eRan;'), null);
    });
  }
  await app.session.execute('document.querySelectorAll("iframe, object").forEach((e) => e.remove()); return true;');
});

test('the main frame never leaves the app', async (t) => {
  for (const address of ['data:text/html,<h1>x</h1>', 'http://127.0.0.1:9/', 'about:blank', 'https://127.0.0.1:9/']) {
    await t.test(address, async () => {
      await app.session.execute('location.href = arguments[0]; return true;', [address]);
      await sleep(1000);
      assert.ok((await app.session.url()).startsWith(`${kOrigin}/`), await app.session.url());
      assert.equal((await app.invoke('get_game_profile', { gameId: 'still-here' })).ok, true);
    });
  }
});

test('messages the host cannot read whole are still answered', async (t) => {
  const cases = [
    ['a lone surrogate in an argument', 'get_game_profile', { gameId: 'a\ud800b' },
      (r) => r.ok && r.value.gameId === 'a\ufffdb'],
    ['a lone surrogate in a list', 'run_compatibility_check', { selectedIds: ['x', '\udfff'] }, (r) => r.ok],
    ['a lone surrogate in the name', 'get_game\ud83d_profile', {},
      (r) => !r.ok && r.error === 'Command get_game\ufffd_profile not found'],
    ['a fractional size', 'plugin:window|set_size', { width: 1.5, height: 1.5 },
      (r) => !r.ok && r.error === 'set_size needs a whole width and height from 1 to 32767'],
    ['a size the window cannot take', 'plugin:window|set_size', { width: 65536, height: 400 },
      (r) => !r.ok && r.error === 'set_size needs a whole width and height from 1 to 32767'],
  ];
  for (const [what, cmd, args, holds] of cases) {
    await t.test(what, async () => {
      const reply = await app.invoke(cmd, args);
      assert.ok(holds(reply), JSON.stringify(reply).slice(0, 300));
    });
  }
});

test('a deeply nested argument is refused with a clear text', async () => {
  // Built in the page: the driver itself cannot carry a value this deep.
  const reply = JSON.parse(await app.session.executeAsync(
    `const done = arguments[0];
     let deep = 1;
     for (let i = 0; i < 5000; i++) deep = [deep];
     window.__brimwell.invoke('plugin:window|set_size', { width: deep, height: 400 }).then(
       (value) => done(JSON.stringify({ ok: true, value })), (error) => done(JSON.stringify({ ok: false, error })));`,
  ));
  assert.equal(reply.ok, false);
  assert.match(reply.error, /^invalid message: recursion limit exceeded at line 1 column \d+$/);
});

// A reload gives the page a fresh channel whose call ids start again at 1: an answer to the old page's
// call must never settle the new page's call of the same id.
test('replies for a page no longer shown are dropped', async () => {
  // An audit log large enough that reading it is still under way when the reloaded page is shown.
  const line = JSON.stringify({
    timestamp: 1700000000, modification_type: 'TweakEnable', target_setting: 'HKLM\\X\\'.repeat(20),
    previous_value: '1', new_value: '2',
  });
  const folder = path.join(app.profile.configHome, 'brimwell');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'audit_log.jsonl'), `${line}\n`.repeat(150_000));
  const before = app.log().length;
  await app.session.execute(
    `window.__brimwell.invoke('get_audit_log', {});
     location.reload();
     return true;`,
  );
  await waitFor(() => app.session.execute('return document.readyState === "complete" && !!window.__brimwell;'), {
    what: "the reloaded page's channel",
  });
  const first = await app.session.executeAsync(
    `const done = arguments[0];
     window.__brimwell.invoke('get_game_profile', { gameId: 'new' }).then((p) => done(p), (e) => done(String(e)));`,
  );
  assert.deepEqual(first?.gameId, 'new');
  await waitFor(() => app.log().slice(before).includes('[host] dropped a reply: the page that asked is no longer shown'), {
    timeoutMs: 20_000, what: 'the answer to the old page being dropped',
  });
  fs.rmSync(path.join(folder, 'audit_log.jsonl'));
});
