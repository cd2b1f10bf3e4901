// Everything the page remembers between runs, under eight local-storage keys. Every read checks the
// stored shape and falls back to the key's default, so a damaged or foreign value never breaks a page;
// every write that the storage refuses (full, disabled) is caught and reported on the console.
import { optimizerCatalog, type OptimizerGroup } from '../data/optimizerCatalog';
import { tcpSettingRows, type TcpSettingRow } from '../data/network';

export const storageKeys = {
  tweakStates: 'brimwell_tweak_states',
  tcpStates: 'brimwell_tcp_states',
  activeDns: 'brimwell_active_dns',
  removedApps: 'brimwell_removed_apps',
  gameTweakStates: 'brimwell_game_tweak_states',
  configs: 'brimwell_configs',
  activeConfig: 'brimwell_active_config',
  restorePoints: 'brimwell_restore_points',
} as const;

/** Tweak id -> on. */
export type TweakStates = Record<string, boolean>;
/** Game id -> (game tweak id -> on). */
export type GameTweakStates = Record<string, TweakStates>;

export interface Config {
  /** The creation time in milliseconds, as decimal digits. */
  id: string;
  name: string;
  tweakStates: TweakStates;
  /** Milliseconds since the epoch of the save or of the last overwrite. */
  createdAt: number;
}

export interface RestoreEntry {
  /** The creation time in milliseconds, as decimal digits. */
  id: string;
  name: string;
  /** The local creation time, day/month/year, hour:minute. */
  date: string;
}

// --- raw access -------------------------------------------------------------------------------------

/** The stored text, or null when the key is absent or the storage cannot be read. */
export function readStoredText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeText(key: string, text: string): void {
  try {
    window.localStorage.setItem(key, text);
  } catch (error) {
    console.error(`[storage] could not write ${key}:`, error);
  }
}

function removeKey(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch (error) {
    console.error(`[storage] could not remove ${key}:`, error);
  }
}

/** The parsed value, or undefined when the key is absent, empty or not JSON. */
function readJson(key: string): unknown {
  const text = readStoredText(key);
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function writeJson(key: string, value: unknown): void {
  writeText(key, JSON.stringify(value));
}

// --- shape checks -----------------------------------------------------------------------------------

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The boolean members of an object; anything else is not a flag map and gives null. */
function flagMap(value: unknown): TweakStates | null {
  if (!isRecord(value)) return null;
  return Object.fromEntries(Object.entries(value).filter(([, flag]) => typeof flag === 'boolean')) as TweakStates;
}

function toConfig(value: unknown): Config | null {
  if (!isRecord(value)) return null;
  const { id, name, tweakStates, createdAt } = value;
  const flags = flagMap(tweakStates);
  if (typeof id !== 'string' || typeof name !== 'string' || flags === null) return null;
  if (typeof createdAt !== 'number' || !Number.isFinite(createdAt)) return null;
  return { id, name, tweakStates: flags, createdAt };
}

function toRestoreEntry(value: unknown): RestoreEntry | null {
  if (!isRecord(value)) return null;
  const { id, name, date } = value;
  if (typeof id !== 'string' || typeof name !== 'string' || typeof date !== 'string') return null;
  return { id, name, date };
}

function listOf<T>(value: unknown, convert: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  return value.map(convert).filter((item): item is T => item !== null);
}

// --- Optimizer flags --------------------------------------------------------------------------------

export function loadTweakStates(): TweakStates {
  return flagMap(readJson(storageKeys.tweakStates)) ?? {};
}

/** Stores every tweak of every group (catalogue order) with its current flag. */
export function saveTweakStates(groups: readonly OptimizerGroup[]): void {
  const states: TweakStates = {};
  for (const group of groups) for (const tweak of group.tweaks) states[tweak.id] = tweak.enabled;
  writeJson(storageKeys.tweakStates, states);
}

/** The groups with each flag taken from the saved states when they hold one for that id. */
export function mergeTweakStates(groups: readonly OptimizerGroup[], saved: TweakStates): OptimizerGroup[] {
  return groups.map((group) => ({
    name: group.name,
    tweaks: group.tweaks.map((tweak) => {
      const flag = Object.hasOwn(saved, tweak.id) ? saved[tweak.id] : undefined;
      return { ...tweak, enabled: typeof flag === 'boolean' ? flag : tweak.enabled };
    }),
  }));
}

/** Stores one Optimizer flag that the system took, keeping the others as they are stored. */
export function storeTweakFlag(id: string, enabled: boolean): void {
  saveTweakStates(mergeTweakStates(optimizerCatalog, { ...loadTweakStates(), [id]: enabled }));
}

/** Stores the given states as they are. */
export function writeTweakStates(states: TweakStates): void {
  writeJson(storageKeys.tweakStates, states);
}

// --- Network page -----------------------------------------------------------------------------------

export function loadTcpStates(): TcpSettingRow[] {
  const saved = flagMap(readJson(storageKeys.tcpStates)) ?? {};
  return tcpSettingRows.map((row) => {
    const flag = Object.hasOwn(saved, row.id) ? saved[row.id] : undefined;
    return { ...row, enabled: typeof flag === 'boolean' ? flag : row.enabled };
  });
}

export function saveTcpStates(rows: readonly TcpSettingRow[]): void {
  writeJson(storageKeys.tcpStates, Object.fromEntries(rows.map((row) => [row.id, row.enabled])));
}

/** Stores one row's flag over the stored rows, so that no other row's stored state is undone. */
export function storeTcpFlag(id: string, enabled: boolean): TcpSettingRow[] {
  const rows = loadTcpStates().map((row) => (row.id === id ? { ...row, enabled } : row));
  saveTcpStates(rows);
  return rows;
}

export function loadActiveDnsName(): string | null {
  return readStoredText(storageKeys.activeDns) || null;
}

/** Stores the name as plain text; without a name nothing is written (the key is never removed). */
export function saveActiveDnsName(name: string | null): void {
  if (name) writeText(storageKeys.activeDns, name);
}

// --- Debloater page ---------------------------------------------------------------------------------

export function loadRemovedApps(): string[] {
  const value = readJson(storageKeys.removedApps);
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
}

export function saveRemovedApps(ids: readonly string[]): void {
  writeJson(storageKeys.removedApps, ids);
}

// --- Games page -------------------------------------------------------------------------------------

export function loadGameTweakStates(): GameTweakStates {
  const value = readJson(storageKeys.gameTweakStates);
  if (!isRecord(value)) return {};
  const games = Object.entries(value)
    .map(([gameId, flags]) => [gameId, flagMap(flags)] as const)
    .filter((entry): entry is readonly [string, TweakStates] => entry[1] !== null);
  return Object.fromEntries(games);
}

export function saveGameTweakStates(states: GameTweakStates): void {
  writeJson(storageKeys.gameTweakStates, states);
}

/** Stores one game tweak's flag over the stored states. */
export function storeGameTweakFlag(gameId: string, tweakId: string, enabled: boolean): GameTweakStates {
  const stored = loadGameTweakStates();
  const states = { ...stored, [gameId]: { ...stored[gameId], [tweakId]: enabled } };
  saveGameTweakStates(states);
  return states;
}

// --- Config page ------------------------------------------------------------------------------------

export function loadConfigs(): Config[] {
  return listOf(readJson(storageKeys.configs), toConfig);
}

export function saveConfigs(configs: readonly Config[]): void {
  writeJson(
    storageKeys.configs,
    configs.map(({ id, name, tweakStates, createdAt }) => ({ id, name, tweakStates, createdAt })),
  );
}

export function loadActiveConfigId(): string | null {
  return readStoredText(storageKeys.activeConfig) || null;
}

/** Stores the id as plain text, or removes the key when there is none. */
export function setActiveConfigId(id: string | null): void {
  if (id) writeText(storageKeys.activeConfig, id);
  else removeKey(storageKeys.activeConfig);
}

// --- Restore page -----------------------------------------------------------------------------------

export function loadRestoreEntries(): RestoreEntry[] {
  return listOf(readJson(storageKeys.restorePoints), toRestoreEntry);
}

export function saveRestoreEntries(entries: readonly RestoreEntry[]): void {
  writeJson(
    storageKeys.restorePoints,
    entries.map(({ id, name, date }) => ({ id, name, date })),
  );
}

/** Puts the entry in front of the stored list; returns the list now stored. */
export function addRestoreEntry(entry: RestoreEntry): RestoreEntry[] {
  const entries = [entry, ...loadRestoreEntries()];
  saveRestoreEntries(entries);
  return entries;
}

/** Removes the entry of this id from the stored list; returns the list now stored. */
export function deleteRestoreEntry(id: string): RestoreEntry[] {
  const entries = loadRestoreEntries().filter((entry) => entry.id !== id);
  saveRestoreEntries(entries);
  return entries;
}

// Made on first use: building a date format loads the locale's data, some 15 ms that at module level
// every start of the page waited for.
let restoreDateFormat: Intl.DateTimeFormat | null = null;

/** The local time as a restore entry shows it, for example "04/12/26, 09:05". */
export function formatRestoreDate(date: Date): string {
  restoreDateFormat ??= new Intl.DateTimeFormat('en-GB', {
    day: '2-digit',
    month: '2-digit',
    year: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hour12: false,
  });
  return restoreDateFormat.format(date);
}
