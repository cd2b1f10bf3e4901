// A config the user exports lands in their download folder as a file of its own, with exactly the text
// the page wrote, and a file already there under that name is kept.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { App, makeProfile, waitFor } from '../lib/app.mjs';

let app;
let downloads;
const element = (id) => waitFor(() => app.session.find(`[data-testid="${id}"]`), { what: `the element ${id}` });
after(async () => {
  await app?.quit();
});

test('an exported config is saved in the download folder under a name of its own', async () => {
  const profile = makeProfile('export');
  downloads = path.join(profile.home, 'Fetched');
  fs.mkdirSync(downloads);
  fs.writeFileSync(path.join(profile.configHome, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
  const earlier = path.join(downloads, 'Ranked_1.json');
  fs.writeFileSync(earlier, 'kept\n');

  app = await App.launch(profile);
  await app.waitUntilSettled();
  await app.clickTestId('nav-presets');
  await app.clickTestId('config-new');
  await app.session.type(await element('config-name'), 'Ranked 1\uE007');
  await waitFor(() => app.hasTestId('config-row'), { what: 'the saved config' });
  // The row's buttons show only while it is hovered.
  await app.scriptClick('[data-testid="config-export"]');

  const [config] = JSON.parse(await app.session.execute('return localStorage.getItem("brimwell_configs");'));
  const { id, name, tweakStates, createdAt } = config;
  const wanted = JSON.stringify({ id, name, tweakStates, createdAt }, null, 2);
  const saved = path.join(downloads, 'Ranked_1 (1).json');
  await waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === wanted, {
    what: `${saved} to hold the exported config`,
  });
  assert.equal(fs.readFileSync(earlier, 'utf8'), 'kept\n');
  // Nothing else: no partial or second copy, nothing in the home folder.
  assert.deepEqual(fs.readdirSync(downloads).sort(), ['Ranked_1 (1).json', 'Ranked_1.json']);
  assert.deepEqual(fs.readdirSync(profile.home).sort(), ['Fetched']);
});

test("a download of anything but the page's own data saves nothing", async (t) => {
  if (!app) {
    t.skip('the window of the test before is not there');
    return;
  }
  const before = fs.readdirSync(downloads).sort();
  // A planted link with a name to save under, and a data address the page is sent to.
  await app.session.execute(`
    const link = document.createElement('a');
    link.href = 'data:application/json,{"planted":true}';
    link.download = 'planted.json';
    document.body.append(link);
    link.click();
    link.remove();
    location.href = 'data:application/octet-stream,planted';
    return true;`);
  await sleep(1500);
  assert.deepEqual(fs.readdirSync(downloads).sort(), before);
  assert.ok((await app.session.url()).startsWith('app://localhost/'), await app.session.url());
});
