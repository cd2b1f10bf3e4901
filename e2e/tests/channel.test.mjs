// The command channel as the page sees it: what resolves, what rejects and with exactly which text.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { App, centredAt, makeProfile, waitFor } from '../lib/app.mjs';

let app;
before(async () => {
  app = await App.launch(makeProfile('channel'));
  await app.waitUntilSettled();
});
after(async () => {
  await app?.quit();
});

test('failures reach the page as the exact text', async (t) => {
  const cases = [
    ['an unknown command', 'open_config_folder', {}, 'Command open_config_folder not found'],
    ['a name with a capital letter', 'Get_system_metrics', {}, 'Command Get_system_metrics not found'],
    ['a refused host operation', 'plugin:window|set_title', { title: 'x' },
      'Command plugin:window|set_title not allowed by ACL'],
    ['another refused host operation', 'plugin:window|maximize', {},
      'Command plugin:window|maximize not allowed by ACL'],
    ['a missing argument', 'apply_real_tweak', { tweakId: 'g1' },
      'invalid args `enable` for command `apply_real_tweak`: command apply_real_tweak missing required key enable'],
    ['a missing text argument', 'get_game_profile', {},
      'invalid args `gameId` for command `get_game_profile`: command get_game_profile missing required key gameId'],
  ];
  for (const [what, cmd, args, text] of cases) {
    await t.test(what, async () => {
      assert.deepEqual(await app.invoke(cmd, args), { ok: false, error: text });
    });
  }
});

test('the fixed-value commands answer their records, keys in order', async (t) => {
  const metrics = {
    cpuUsage: 0, gpuUsage: 0, ramUsageMb: 0, ramUsagePercent: 0, fps: 0, pingMs: 0, temperatureCpu: 0,
    temperatureGpu: 0, frametimeMs: 0, networkUploadKbps: 0, networkDownloadKbps: 0, packetLossPercent: 0,
    timestamp: 0,
  };
  const cases = [
    ['get_game_profile', { gameId: 'fortnite' },
      { gameId: 'fortnite', hardwareTier: 'Mid', targetFps: 60, recommendedTweaks: [] }],
    ['get_system_metrics', {}, metrics],
    ['start_monitoring', {}, null],
    ['stop_monitoring', {}, null],
    ['scan_games', {}, []],
    ['launch_game', { gameId: 'fortnite' }, null],
    ['get_removable_apps', {}, []],
    ['run_compatibility_check', { selectedIds: ['a', 'b'] }, { isCompatible: true, conflicts: [] }],
    ['execute_debloat', { selectedIds: [] }, { success: false, removedCount: 0, failedCount: 0, failedItems: [] }],
    ['restore_debloat_defaults', {}, null],
  ];
  for (const [cmd, args, record] of cases) {
    await t.test(cmd, async () => {
      // Compared as the page's own JSON text: deepEqual would not see the key order.
      assert.equal(await app.invokeText(cmd, args), JSON.stringify({ ok: true, value: record }));
    });
  }
});

test('set_size and center are granted and move the real window', async (t) => {
  // Larger and then smaller than the size the page has set itself.
  for (const [width, height] of [[900, 520], [600, 420]]) {
    await t.test(`${width} x ${height}`, async () => {
      const before = await app.windowGeometry();
      assert.deepEqual(await app.invoke('plugin:window|set_size', { width, height }), { ok: true, value: null });
      await app.waitForGeometry({ width, height }, `the window after set_size ${width} x ${height}`);
      assert.deepEqual(await app.invoke('plugin:window|center', {}), { ok: true, value: null });
      await app.waitForGeometry(
        { ...centredAt(width, height), width, height },
        `the window after center (it was ${JSON.stringify(before)})`,
      );
    });
  }
});

test('a message with a wrong invoke key is dropped with one line that does not hold the key', async () => {
  const forged = 'e2e-forged-key-0123';
  const before = app.log().length;
  await app.session.execute(
    `window.webkit.messageHandlers.brimwell.postMessage(JSON.stringify(
       { id: 424242, cmd: "get_game_profile", args: { gameId: "x" }, key: arguments[0] }));
     return true;`,
    [forged],
  );
  const added = await waitFor(() => /key/i.test(app.log().slice(before)) && app.log().slice(before), {
    what: 'the dropped-message line on standard error',
  });
  const lines = added.split('\n').filter((l) => /key/i.test(l));
  assert.equal(lines.length, 1, added);
  assert.ok(!lines[0].includes(forged), `the line shows the key it was sent: ${lines[0]}`);
  // The channel still serves the page afterwards.
  assert.equal((await app.invoke('get_game_profile', { gameId: 'x' })).ok, true);
});

// Long answers come apart from their message and are joined to their call by the token the page's
// channel made for it: a message that reuses a call's id reaches no call, and a text that no call waits
// for is dropped, however many are handed over.
test('a long answer reaches only the call that sent it', async () => {
  const outcome = await app.session.executeAsync(
    `const done = arguments[0];
     const handler = window.webkit.messageHandlers.brimwell;
     const send = handler.postMessage.bind(handler);
     const long = (tag) => tag + 'x'.repeat(300 * 1024);
     let held;
     handler.postMessage = (text) => {
       if (held === undefined && JSON.parse(text).cmd === 'get_game_profile') {
         return new Promise((resolve, reject) => { held = { text, resolve, reject }; });
       }
       return send(text);
     };
     (async () => {
       const forged = [];
       for (let i = 0; i < 200; i++) forged.push(window.__brimwell.__deliver('forged-' + i, long('forged')));
       const call = window.__brimwell.invoke('get_game_profile', { gameId: long('real') });
       const message = JSON.parse(held.text);
       // Raw messages with the call's id and key but without its token, each answered at length.
       const raw = [];
       for (const token of [undefined, 'another-token']) {
         const copy = { ...message, args: { gameId: long('raw') } };
         if (token === undefined) delete copy.token; else copy.token = token;
         raw.push(await send(JSON.stringify(copy)));
       }
       send(held.text).then(held.resolve, held.reject);
       const profile = await call;
       handler.postMessage = send;
       done({
         forgedSettled: forged.filter(Boolean).length,
         raw,
         gameId: profile.gameId.slice(0, 4),
         length: profile.gameId.length,
         again: window.__brimwell.__deliver(message.token, long('late')),
         tokenLength: message.token.length,
       });
     })().catch((e) => { handler.postMessage = send; done({ error: String(e) }); });`,
  );
  assert.deepEqual(outcome, {
    forgedSettled: 0,
    raw: [true, true],  // answered apart, and the text reached no call
    gameId: 'real',
    length: 4 + 300 * 1024,
    again: false,
    tokenLength: 32,
  });
});
