// The window: its size and place when it opens, a screenshot, and how it ends.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { App, centredAt, makeProfile } from '../lib/app.mjs';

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
