// Maximize with a window manager running: the page's toggle maximizes and restores the window for real,
// and a still double press on the empty part of the title bar does the same. The other test files run
// without a window manager; this one starts openbox for itself and ends it by its pid.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { App, config, makeProfile, screenSize, waitFor, xdotool } from '../lib/app.mjs';

let openbox;
let app;
before(async () => {
  const ready = path.join(fs.mkdtempSync(path.join(config.tmp, 'openbox-')), 'ready');
  const log = fs.openSync(path.join(config.artifacts, 'logs', 'openbox.log'), 'a');
  // openbox runs its start-up command once it manages the screen.
  openbox = spawn('openbox', ['--sm-disable', '--startup', `touch ${ready}`], { stdio: ['ignore', log, log] });
  await waitFor(() => fs.existsSync(ready), { what: 'openbox to manage the screen' });
  app = await App.launch(makeProfile('maximize'));
  await app.waitUntilSettled();
  await app.waitForGeometry({ width: 780, height: 450 }, 'the window after the start screen');
});
after(async () => {
  await app?.quit();
  if (openbox && openbox.exitCode === null) {
    const gone = new Promise((resolve) => openbox.once('exit', resolve));
    process.kill(openbox.pid, 'SIGTERM');
    await gone;
  }
});

const full = () => ({ x: 0, y: 0, ...screenSize() });

test("the page's toggle maximizes the window and restores it", async () => {
  const normal = await app.windowGeometry();
  assert.deepEqual(await app.invoke('plugin:window|internal_toggle_maximize'), { ok: true, value: null });
  await app.waitForGeometry(full(), 'the maximized window');
  assert.deepEqual(await app.invoke('plugin:window|internal_toggle_maximize'), { ok: true, value: null });
  await app.waitForGeometry(normal, 'the restored window');
});

test('a still double press on the empty title bar maximizes, and another restores', async () => {
  const normal = await app.windowGeometry();
  const doublePress = async () => {
    // Just right of the logo's box: the title bar's centring box, away from the search field.
    const at = await app.screenPointOf('title-center', { dx: 12 });
    xdotool(['mousemove', '--sync', at.x, at.y], ['click', '--repeat', 2, '--delay', 80, 1]);
  };
  await doublePress();
  await app.waitForGeometry(full(), 'the window after a double press');
  await doublePress();
  await app.waitForGeometry(normal, 'the window after a second double press');
});
