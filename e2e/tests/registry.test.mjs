// A switch from the page reaches the back end and the simulated registry file, and is reported back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { App, makeProfile } from '../lib/app.mjs';
import { kGameDvr, registryValue } from '../lib/registry.mjs';

test('switching g1 from the page writes the simulated registry and reports the change', async (t) => {
  const profile = makeProfile('registry');
  const app = await App.launch(profile);
  try {
    const on = await app.invoke('apply_real_tweak', { tweakId: 'g1', enable: true });
    if (!on.ok && on.error === 'apply_real_tweak is not built yet') {
      t.skip('apply_real_tweak is not built yet');
      return;
    }
    // A fresh profile has no AppCaptureEnabled, which reads as 1.
    assert.deepEqual(on, { ok: true, value: 'Applied: 1 -> 0' });
    assert.deepEqual(registryValue(profile.registryFile, 'HKEY_CURRENT_USER', kGameDvr, 'AppCaptureEnabled'), {
      type: 'REG_DWORD',
      data: 0,
    });

    const off = await app.invoke('apply_real_tweak', { tweakId: 'g1', enable: false });
    assert.deepEqual(off, { ok: true, value: 'Applied: 0 -> 1' });
    assert.deepEqual(registryValue(profile.registryFile, 'HKEY_CURRENT_USER', kGameDvr, 'AppCaptureEnabled'), {
      type: 'REG_DWORD',
      data: 1,
    });
  } finally {
    await app.quit();
  }
});

test('a fresh profile has a network interface for the Nagle switch to write', async () => {
  const profile = makeProfile('registry-nagle');
  const app = await App.launch(profile);
  try {
    const interfaces = 'SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces';
    for (const [enable, data] of [
      [true, 1],
      [false, 0],
    ]) {
      const previous = enable ? '0 -> 1' : '0 -> 0';
      assert.deepEqual(await app.invoke('apply_real_tweak', { tweakId: 'n1', enable }), {
        ok: true,
        value: `Applied: ${previous}`,
      });
      const tree = JSON.parse(fs.readFileSync(profile.registryFile, 'utf8'));
      let node = tree.HKEY_LOCAL_MACHINE;
      for (const part of interfaces.split('\\')) node = node?.subkeys?.[part];
      const names = Object.keys(node?.subkeys ?? {});
      assert.equal(names.length, 1, 'one interface');
      const key = `${interfaces}\\${names[0]}`;
      for (const name of ['TcpNoDelay', 'TcpAckFrequency'])
        assert.deepEqual(registryValue(profile.registryFile, 'HKEY_LOCAL_MACHINE', key, name), {
          type: 'REG_DWORD',
          data,
        });
    }
  } finally {
    await app.quit();
  }
});
