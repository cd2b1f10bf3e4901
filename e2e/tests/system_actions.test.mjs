// The system actions from the page, against the simulated machine of a Linux run: their success paths
// answer from simulated-machine.json, and an edit of that file is seen at the next call.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { App, makeProfile } from '../lib/app.mjs';

test('the system actions answer from the simulated machine description', async () => {
  const profile = makeProfile('system-actions');
  const app = await App.launch(profile);
  try {
    const machineFile = path.join(profile.configHome, 'brimwell', 'simulated-machine.json');
    assert.deepEqual(await app.invoke('set_dns_servers', { primary: '1.1.1.1', secondary: '1.0.0.1' }), {
      ok: true,
      value: 'DNS set to 1.1.1.1, 1.0.0.1',
    });
    assert.deepEqual(await app.invoke('detect_gpu', {}), { ok: true, value: 'nvidia' });
    assert.deepEqual(await app.invoke('apply_gpu_profile', { enable: true }), {
      ok: true,
      value: 'GPU profile: performance',
    });
    assert.deepEqual(await app.invoke('remove_bloat_apps', { appIds: ['xbox', 'unknown'] }), {
      ok: true,
      value: 'Removed: 1, Failed: 0',
    });
    assert.ok(fs.existsSync(machineFile), 'the machine description is written with its defaults');

    fs.writeFileSync(machineFile, JSON.stringify({ adapters: [], gpus: [{ name: 'Intel Arc A770' }] }));
    assert.deepEqual(await app.invoke('set_dns_servers', { primary: '1.1.1.1', secondary: '1.0.0.1' }), {
      ok: false,
      error: 'No active network adapter found',
    });
    assert.deepEqual(await app.invoke('detect_gpu', {}), { ok: true, value: 'unknown' });

    // This tier reaches nothing past loopback: the request fails and the page gets the plain text.
    const update = await app.invoke('check_for_updates', {});
    assert.equal(update.ok, false);
    assert.match(update.error, /^Failed to check for updates: /);
  } finally {
    await app.quit();
  }
});
