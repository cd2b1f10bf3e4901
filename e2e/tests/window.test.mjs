// The window: its size and place when it opens, a screenshot, and how it ends.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { App, centredAt, makeProfile, xdotool } from '../lib/app.mjs';

// The start screen grows the window after about 1.5 s, so the size at opening is only known to be the
// opening size when the page has not got that far yet; a start that was too slow to tell is retried.
async function openingGeometry() {
  for (let attempt = 1; attempt <= 3; attempt++) {
    const app = await App.launch(makeProfile('window-open'));
    try {
      const geometry = await app.windowGeometry();
      const status = await app.session.execute(
        'const s = document.querySelector("[data-testid=start-status]"); return s ? s.textContent : null;',
      );
      // Still on the start screen before "Ready", or a page without a start screen (nothing resizes).
      const onStart = (await app.path()) === '/';
      if (onStart && (status !== 'Ready' || !(await app.hasTestId('start-screen')))) {
        await app.screenshot('window-at-opening');
        return geometry;
      }
    } finally {
      await app.quit();
    }
  }
  throw new Error('the start screen was past its size change in three starts; the machine is too slow to tell');
}

test('the window opens 420 x 340 and centred', async () => {
  const geometry = await openingGeometry();
  assert.deepEqual(geometry, { ...centredAt(420, 340), width: 420, height: 340 });
});

test('closing the window from the page ends the program with status 0', async () => {
  const app = await App.launch(makeProfile('window-close'));
  try {
    assert.equal(await app.closeWindow(), 0);
  } finally {
    await app.quit();
  }
});

test('pressing and moving the pointer on the title bar moves the window; without a window manager maximize is refused', async () => {
  const app = await App.launch(makeProfile('window-drag'));
  try {
    await app.waitUntilSettled();
    const start = await app.waitForGeometry({ width: 780, height: 450 }, 'the window after the start screen');
    const at = await app.screenPointOf('title-center', { dx: 12 });
    xdotool(['mousemove', '--sync', at.x, at.y], ['mousedown', 1]);
    for (let step = 1; step <= 6; step++) xdotool(['mousemove', at.x + 10 * step, at.y + 5 * step], ['sleep', 0.05]);
    xdotool(['mouseup', 1]);
    await app.waitForGeometry({ x: start.x + 60, y: start.y + 30 }, 'the window dragged by 60, 30');
    // Nothing here can maximize a window: the toggle says so instead of answering success.
    assert.deepEqual(await app.invoke('plugin:window|internal_toggle_maximize'), {
      ok: false,
      error: 'The window manager did not maximize the window',
    });
    assert.deepEqual(await app.windowGeometry(), { ...start, x: start.x + 60, y: start.y + 30 });
  } finally {
    await app.quit();
  }
});
