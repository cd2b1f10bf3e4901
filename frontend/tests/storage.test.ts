import { describe, expect, it, vi } from 'vitest';
import { tcpSettingRows } from '../src/data/network';
import { optimizerCatalog } from '../src/data/optimizerCatalog';
import { activityStore } from '../src/state/activityStore';
import {
  formatRestoreDate,
  loadActiveConfigId,
  loadActiveDnsName,
  loadConfigs,
  loadGameTweakStates,
  loadRemovedApps,
  loadRestoreEntries,
  loadTcpStates,
  loadTweakStates,
  mergeTweakStates,
  saveActiveDnsName,
  saveConfigs,
  saveGameTweakStates,
  saveRemovedApps,
  saveRestoreEntries,
  saveTcpStates,
  saveTweakStates,
  setActiveConfigId,
  storageKeys,
  writeTweakStates,
} from '../src/state/storage';

function store(key: string, text: string | null): void {
  if (text === null) localStorage.removeItem(key);
  else localStorage.setItem(key, text);
}

const tcpDefaults = () => Object.fromEntries(tcpSettingRows.map((row) => [row.id, row.enabled]));
const tcpFlags = () => Object.fromEntries(loadTcpStates().map((row) => [row.id, row.enabled]));

const config = { id: '1700000000000', name: 'Ranked', tweakStates: { g1: true, g2: false }, createdAt: 1700000000000 };
const entry = { id: '1700000000000', name: 'Before driver update', date: '04/12/26, 09:05' };

// Every key read with a good value, a missing one and damaged ones: a damaged value must give the
// key's default, never a crash or a null that blanks a page.
describe.each([
  {
    key: storageKeys.tweakStates,
    load: loadTweakStates,
    fallback: {},
    good: ['{"g1":true,"m4":false}', { g1: true, m4: false }],
    damaged: ['', '{not json', 'null', '42', '"text"', '[true,false]'],
    filtered: ['{"g1":true,"g2":"yes","g3":1,"g4":null}', { g1: true }],
  },
  {
    key: storageKeys.tcpStates,
    load: tcpFlags,
    fallback: tcpDefaults(),
    good: ['{"nagle":true,"window":false}', { ...tcpDefaults(), nagle: true, window: false }],
    damaged: ['', '{not json', 'null', '[]', '7'],
    filtered: ['{"nagle":"on","rss":true,"unknown":true}', { ...tcpDefaults(), rss: true }],
  },
  {
    key: storageKeys.removedApps,
    load: loadRemovedApps,
    fallback: [],
    good: ['["xbox","news"]', ['xbox', 'news']],
    damaged: ['', 'xbox', 'null', '{"0":"xbox"}', '"xbox"'],
    filtered: ['["xbox",3,null,"news"]', ['xbox', 'news']],
  },
  {
    key: storageKeys.gameTweakStates,
    load: loadGameTweakStates,
    fallback: {},
    good: ['{"fortnite":{"fn_priority":true}}', { fortnite: { fn_priority: true } }],
    damaged: ['', '{', 'null', '[]', 'true'],
    filtered: [
      '{"fortnite":{"fn_priority":true,"fn_gpu":"x"},"cs2":null,"apex":[true]}',
      { fortnite: { fn_priority: true } },
    ],
  },
  {
    key: storageKeys.configs,
    load: loadConfigs,
    fallback: [],
    good: [JSON.stringify([config]), [config]],
    damaged: ['', '[{', 'null', '{"id":"1"}', '12'],
    filtered: [
      JSON.stringify([
        null,
        { ...config, createdAt: '1700000000000' },
        { ...config, tweakStates: null },
        { id: 5, name: 'x', tweakStates: {}, createdAt: 1 },
        { ...config, tweakStates: { g1: true, g2: 'on' } },
      ]),
      [{ ...config, tweakStates: { g1: true } }],
    ],
  },
  {
    key: storageKeys.restorePoints,
    load: loadRestoreEntries,
    fallback: [],
    good: [JSON.stringify([entry]), [entry]],
    damaged: ['', 'not json', 'null', '{}', '"x"'],
    filtered: [JSON.stringify([entry, { id: '1', name: 'x' }, 'x', { ...entry, date: 5 }]), [entry]],
  },
])('loading $key', ({ key, load, fallback, good, damaged, filtered }) => {
  it('reads a good value', () => {
    store(key, good[0] as string);
    expect(load()).toEqual(good[1]);
  });

  it('gives the default when the key is missing', () => {
    store(key, null);
    expect(load()).toEqual(fallback);
  });

  it.each(damaged)('gives the default for the damaged value %j', (text) => {
    store(key, text);
    expect(load()).toEqual(fallback);
  });

  it('keeps only the well-formed parts of a partly damaged value', () => {
    store(key, filtered[0] as string);
    expect(load()).toEqual(filtered[1]);
  });
});

describe.each([
  { key: storageKeys.activeDns, load: loadActiveDnsName, good: 'Quad9' },
  { key: storageKeys.activeConfig, load: loadActiveConfigId, good: '1700000000000' },
])('loading the plain text $key', ({ key, load, good }) => {
  it.each([
    [good, good],
    [null, null],
    ['', null],
  ])('reads %j as %j', (text, expected) => {
    store(key, text);
    expect(load()).toBe(expected);
  });
});

describe('reading when the storage itself fails', () => {
  it('gives every default instead of throwing', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    });
    expect(loadTweakStates()).toEqual({});
    expect(tcpFlags()).toEqual(tcpDefaults());
    expect(loadActiveDnsName()).toBeNull();
    expect(loadRemovedApps()).toEqual([]);
    expect(loadGameTweakStates()).toEqual({});
    expect(loadConfigs()).toEqual([]);
    expect(loadActiveConfigId()).toBeNull();
    expect(loadRestoreEntries()).toEqual([]);
  });
});

describe('writing', () => {
  it('stores the Optimizer flags of every catalogue tweak in catalogue order, compact', () => {
    const groups = mergeTweakStates(optimizerCatalog, { g4: true });
    saveTweakStates(groups);
    const text = localStorage.getItem(storageKeys.tweakStates)!;
    expect(text).not.toMatch(/\s/);
    const ids = optimizerCatalog.flatMap((group) => group.tweaks.map((tweak) => tweak.id));
    expect(Object.keys(JSON.parse(text))).toEqual(ids);
    expect(ids).toHaveLength(22);
    expect(JSON.parse(text)).toMatchObject({ g4: true, g1: false });
  });

  it('merges saved flags by id, ignores unknown ids and keeps defaults for the rest', () => {
    const groups = mergeTweakStates(optimizerCatalog, { g1: true, zz: true, m4: false });
    const flags = Object.fromEntries(groups.flatMap((g) => g.tweaks.map((t) => [t.id, t.enabled])));
    expect(flags.g1).toBe(true);
    expect(flags.zz).toBeUndefined();
    expect(Object.values(flags).filter(Boolean)).toHaveLength(1);
    expect(optimizerCatalog[0]!.tweaks[0]!.enabled).toBe(false);
  });

  it('writes a loaded config snapshot unchanged', () => {
    writeTweakStates({ g1: true, extra: false });
    expect(localStorage.getItem(storageKeys.tweakStates)).toBe('{"g1":true,"extra":false}');
  });

  it('stores all six TCP rows and reads them back', () => {
    saveTcpStates(loadTcpStates().map((row) => (row.id === 'ecn' ? { ...row, enabled: true } : row)));
    expect(JSON.parse(localStorage.getItem(storageKeys.tcpStates)!)).toEqual({ ...tcpDefaults(), ecn: true });
  });

  it('shows a TCP row missing from storage at its default', () => {
    store(storageKeys.tcpStates, '{"nagle":true}');
    expect(loadTcpStates().find((row) => row.id === 'window')!.enabled).toBe(true);
  });

  it('writes the DNS name as plain text and never removes it', () => {
    saveActiveDnsName('Google');
    expect(localStorage.getItem(storageKeys.activeDns)).toBe('Google');
    saveActiveDnsName(null);
    expect(localStorage.getItem(storageKeys.activeDns)).toBe('Google');
  });

  it('sets the active config id as plain text and removes it with none', () => {
    setActiveConfigId('1700000000000');
    expect(localStorage.getItem(storageKeys.activeConfig)).toBe('1700000000000');
    setActiveConfigId(null);
    expect(localStorage.getItem(storageKeys.activeConfig)).toBeNull();
  });

  it('writes configs and restore entries with their fields in order', () => {
    saveConfigs([{ createdAt: 5, tweakStates: {}, name: 'A', id: '5' }]);
    expect(localStorage.getItem(storageKeys.configs)).toBe('[{"id":"5","name":"A","tweakStates":{},"createdAt":5}]');
    saveRestoreEntries([{ date: 'd', name: 'n', id: '1' }]);
    expect(localStorage.getItem(storageKeys.restorePoints)).toBe('[{"id":"1","name":"n","date":"d"}]');
  });

  it('round-trips removed apps and game flags', () => {
    saveRemovedApps(['xbox', 'news']);
    expect(loadRemovedApps()).toEqual(['xbox', 'news']);
    saveGameTweakStates({ cs2: { cs2_mouse: false } });
    expect(loadGameTweakStates()).toEqual({ cs2: { cs2_mouse: false } });
  });

  it('catches a write the storage refuses and reports it on the console', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => saveTweakStates(optimizerCatalog)).not.toThrow();
    expect(() => saveActiveDnsName('Quad9')).not.toThrow();
    expect(() => saveRestoreEntries([entry])).not.toThrow();
    expect(logged).toHaveBeenCalledTimes(3);
    expect(String(logged.mock.calls[0]![0])).toContain(storageKeys.tweakStates);
  });
});

describe('restore entry dates', () => {
  it.each([
    [new Date(2026, 11, 4, 9, 5), '04/12/26, 09:05'],
    [new Date(2025, 0, 31, 23, 59), '31/01/25, 23:59'],
    [new Date(2024, 5, 1, 0, 0), '01/06/24, 00:00'],
  ])('formats %s as %s', (date, expected) => {
    expect(formatRestoreDate(date)).toBe(expected);
  });
});

describe('activityStore', () => {
  it('keeps the 50 newest entries, newest first, stamped by the store', () => {
    vi.useFakeTimers({ now: 1_000 });
    activityStore.getState().clear();
    for (let i = 1; i <= 51; ++i) {
      vi.setSystemTime(1_000 + i);
      activityStore.getState().addEntry({ id: `t${i}`, name: `Tweak ${i}`, success: i % 2 === 0 });
    }
    const { entries } = activityStore.getState();
    expect(entries).toHaveLength(50);
    expect(entries[0]).toEqual({ id: 't51', name: 'Tweak 51', success: false, timestamp: 1_051 });
    expect(entries[49]!.id).toBe('t2');
    activityStore.getState().clear();
    expect(activityStore.getState().entries).toEqual([]);
  });
});
