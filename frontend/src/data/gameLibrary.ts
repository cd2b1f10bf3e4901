export interface Game {
  readonly id: string;
  readonly name: string;
  /** The launcher text shown under the name. */
  readonly path: string;
}

export const gameLibrary: readonly Game[] = [
  { id: 'fortnite', name: 'Fortnite', path: 'Epic Games' },
  { id: 'valorant', name: 'Valorant', path: 'Riot Games' },
  { id: 'cs2', name: 'Counter-Strike 2', path: 'Steam' },
  { id: 'apex', name: 'Apex Legends', path: 'Steam / EA' },
  { id: 'roblox', name: 'Roblox', path: 'Roblox App' },
  { id: 'minecraft', name: 'Minecraft', path: 'Microsoft Store' },
  { id: 'r6', name: 'Rainbow Six Siege', path: 'Ubisoft' },
  { id: 'cod', name: 'Call of Duty', path: 'Battle.net / Steam' },
  { id: 'league', name: 'League of Legends', path: 'Riot Games' },
  { id: 'overwatch', name: 'Overwatch 2', path: 'Battle.net' },
  { id: 'rocket', name: 'Rocket League', path: 'Epic Games' },
];

export interface GameTweak {
  /** The per-game real-tweak id: the game's prefix, an underscore and an aspect. */
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly enabled: boolean;
}

interface GameDetails {
  readonly prefix: string;
  readonly process: string;
  readonly executable: string;
  readonly timer: string;
  /** The rows after the three every game shares: [aspect, name, description]. */
  readonly more: readonly (readonly [string, string, string])[];
}

const detailsByGame: Readonly<Record<string, GameDetails>> = {
  fortnite: {
    prefix: 'fn',
    process: 'FortniteClient',
    executable: 'FortniteClient-Win64-Shipping.exe',
    timer: 'Reduces input delay in build fights',
    more: [
      ['gpu', 'GPU Scheduling Priority', 'Prioritize GPU for Fortnite rendering'],
      ['cache', 'Clear Shader Cache', 'Remove stale compiled shaders'],
      ['threaded', 'Multi-Threaded Rendering', 'Force multi-threaded render pipeline'],
    ],
  },
  valorant: {
    prefix: 'val',
    process: 'VALORANT.exe',
    executable: 'VALORANT.exe',
    timer: 'Critical for 128-tick hit registration',
    more: [
      ['vanguard', 'Vanguard CPU Affinity', 'Pin anti-cheat to efficiency cores'],
      ['mouse', 'Raw Input Buffer', 'Bypass Windows mouse processing'],
      ['network', "Disable Nagle's (Riot Ports)", 'Instant packet send on Valorant ports'],
    ],
  },
  cs2: {
    prefix: 'cs2',
    process: 'cs2.exe',
    executable: 'cs2.exe',
    timer: 'Tighter sub-tick timing',
    more: [
      ['threads', 'Force All CPU Threads', 'Override thread count for Source 2'],
      ['shader', 'Pre-cache Shaders', 'Prevent stutter from shader compilation'],
      ['network', 'Network Rate Optimization', 'Max network rate for 128-tick'],
      ['mouse', 'Raw Mouse Input', 'Bypass Windows pointer processing'],
    ],
  },
  apex: {
    prefix: 'apex',
    process: 'r5apex.exe',
    executable: 'r5apex.exe',
    timer: 'Smoother frame pacing',
    more: [
      ['gpu', 'GPU Priority Boost', 'Prioritize Apex rendering pipeline'],
      ['memory', 'Large Page Support', 'Reduce memory access latency'],
      ['streaming', 'Texture Streaming Budget', 'Optimize VRAM allocation'],
    ],
  },
  roblox: {
    prefix: 'rbx',
    process: 'RobloxPlayerBeta',
    executable: 'RobloxPlayerBeta.exe',
    timer: 'Smoother physics and rendering',
    more: [
      ['gpu', 'GPU Scheduling Priority', 'Prioritize Roblox GPU access'],
      ['network', "Disable Nagle's Algorithm", 'Reduce ping in multiplayer experiences'],
      ['fps', 'Unlock FPS Cap', 'Remove 60fps Roblox limiter via registry'],
    ],
  },
  minecraft: {
    prefix: 'mc',
    process: 'javaw.exe',
    executable: 'javaw.exe',
    timer: 'Smoother chunk loading',
    more: [
      ['java', 'Java GC Optimization', 'G1GC with optimized heap settings'],
      ['memory', 'Large Page Support', 'Reduce Java memory access latency'],
      ['gpu', 'GPU Priority for Java', 'Prioritize javaw.exe GPU access'],
    ],
  },
  r6: {
    prefix: 'r6',
    process: 'RainbowSix.exe',
    executable: 'RainbowSix.exe',
    timer: 'Tighter hit registration timing',
    more: [
      ['gpu', 'GPU Priority Boost', 'Prioritize R6 rendering'],
      ['network', "Disable Nagle's Algorithm", 'Reduce peek advantage delay'],
      ['shader', 'Clear Shader Cache', 'Remove stale Vulkan/DX shaders'],
    ],
  },
  cod: {
    prefix: 'cod',
    process: 'cod.exe',
    executable: 'game executable',
    timer: 'Smoother frame delivery',
    more: [
      ['gpu', 'GPU Priority Boost', 'Prioritize CoD rendering pipeline'],
      ['shader', 'Clear Shader Cache', 'Force shader recompilation'],
      ['vram', 'VRAM Target Optimization', 'Optimize texture streaming budget'],
      ['network', "Disable Nagle's Algorithm", 'Reduce packet buffering delay'],
    ],
  },
  league: {
    prefix: 'lol',
    process: 'League of Legends.exe',
    executable: 'LeagueClient.exe',
    timer: 'Smoother ability timing',
    more: [
      ['network', "Disable Nagle's Algorithm", 'Reduce ping to Riot servers'],
      ['client', 'Low Priority Client', 'Reduce LeagueClient CPU usage in-game'],
      ['gpu', 'GPU Priority for League', 'Prioritize League rendering'],
    ],
  },
  overwatch: {
    prefix: 'ow',
    process: 'Overwatch.exe',
    executable: 'Overwatch.exe',
    timer: 'Tighter tick alignment',
    more: [
      ['gpu', 'GPU Scheduling Priority', 'Prioritize OW2 rendering'],
      ['network', "Disable Nagle's Algorithm", 'Reduce ability registration delay'],
      ['render', 'Render Thread Optimization', 'Pin render thread to P-cores'],
    ],
  },
  rocket: {
    prefix: 'rl',
    process: 'RocketLeague.exe',
    executable: 'RocketLeague.exe',
    timer: 'Smoother ball physics',
    more: [
      ['gpu', 'GPU Priority Boost', 'Prioritize Rocket League rendering'],
      ['network', "Disable Nagle's Algorithm", 'Reduce input delay to server'],
      ['input', 'Controller Polling Rate', 'Maximize controller input frequency'],
    ],
  },
};

function tweaksOf(game: GameDetails): GameTweak[] {
  const tweak = (aspect: string, name: string, description: string): GameTweak => ({
    id: `${game.prefix}_${aspect}`,
    name,
    description,
    enabled: false,
  });
  return [
    tweak('priority', 'High Process Priority', `Set ${game.process} to High priority`),
    tweak('fullscreen', 'Disable Fullscreen Optimizations', `Disable for ${game.executable}`),
    tweak('timer', 'Timer Resolution 0.5ms', game.timer),
    ...game.more.map(([aspect, name, description]) => tweak(aspect, name, description)),
  ];
}

/** Game id -> that game's tweaks in display order; every one starts off. */
export const gameTweakCatalog: Readonly<Record<string, readonly GameTweak[]>> = Object.fromEntries(
  Object.entries(detailsByGame).map(([gameId, details]) => [gameId, tweaksOf(details)]),
);
