// The page's local storage outlives the program: what one run writes, the next run reads.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { App, makeProfile } from '../lib/app.mjs';

test('local storage written in one session is there in the next', async () => {
  const profile = makeProfile('storage');
  const value = `kept across runs ${Date.now()}`;

  const first = await App.launch(profile);
  try {
    await first.session.execute('localStorage.setItem("e2e_kept", arguments[0]); return true;', [value]);
    // Closed the way the page's Close button does it, right after the write.
    assert.equal(await first.closeWindow(), 0);
  } finally {
    await first.quit();
  }

  const second = await App.launch(profile);
  try {
    assert.equal(await second.session.execute('return localStorage.getItem("e2e_kept");'), value);
  } finally {
    await second.quit();
  }
  assert.ok(fs.existsSync(profile.storageDir), `no web data under ${profile.storageDir}`);
});
