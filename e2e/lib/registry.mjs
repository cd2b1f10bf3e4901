// Reading the simulated registry file a test's profile holds.
import fs from 'node:fs';

/** A value in the simulated registry file; key names compare without regard to case, as in Windows. */
export function registryValue(file, hive, keyPath, name) {
  const tree = JSON.parse(fs.readFileSync(file, 'utf8'));
  const pick = (object, wanted) =>
    Object.entries(object ?? {}).find(([k]) => k.toLowerCase() === wanted.toLowerCase())?.[1];
  let node = pick(tree, hive);
  for (const part of keyPath.split('\\')) node = pick(node?.subkeys, part);
  return pick(node?.values, name);
}

/** Where g1 ("Disable Game Bar") keeps its switch. */
export const kGameDvr = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameDVR';
