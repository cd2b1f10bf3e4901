export interface OptimizerTweak {
  readonly id: string;
  readonly name: string;
  /** The tooltip text. */
  readonly desc: string;
  readonly enabled: boolean;
}

export interface OptimizerGroup {
  readonly name: string;
  readonly tweaks: readonly OptimizerTweak[];
}

const off = (id: string, name: string, desc: string): OptimizerTweak => ({ id, name, desc, enabled: false });

/** The Optimizer page's 22 tweaks in their four groups, in display order; every one starts off. */
export const optimizerCatalog: readonly OptimizerGroup[] = [
  {
    name: 'General',
    tweaks: [
      off('g1', 'Disable Game Bar', 'Stops Xbox overlay from using resources'),
      off('g2', 'Disable Fullscreen Optimizations', 'Removes input lag in fullscreen games'),
      off('g3', 'Ultimate Performance Power Plan', 'Max CPU clock, no power throttling'),
      off('g4', 'Hardware-Accelerated GPU Scheduling', 'GPU manages its own memory directly'),
      off('g5', 'Disable Transparency Effects', 'Frees GPU from rendering see-through effects'),
      off('g6', 'Disable Animations', 'Removes all window animations'),
      off('g7', 'Remove Wallpaper (Black Background)', 'Solid black desktop, saves GPU memory'),
      off('g8', 'Windows Dark Mode', 'Switches system + apps to dark theme'),
    ],
  },
  {
    name: 'FPS',
    tweaks: [
      off('f1', 'Disable Game DVR Recording', 'Stops background recording eating FPS'),
      off('f2', 'GPU Priority Boost', 'Higher CPU priority for foreground apps'),
      off('f3', 'Disable Prefetch/Superfetch', 'Frees RAM from preloaded apps'),
      off('f4', 'Timer Resolution 0.5ms', '15.6ms → 0.5ms system timer'),
      off('f5', 'Disable Core Parking', 'Keeps all CPU cores active'),
      off('f6', 'High Priority GPU Scheduling', 'Games get GPU priority over background'),
    ],
  },
  {
    name: 'Input',
    tweaks: [
      off('i1', 'Reduce Mouse Data Queue Size', 'Faster mouse input processing'),
      off('i2', 'Disable Mouse Acceleration', '1:1 mouse movement, no scaling'),
      off('i3', 'Keyboard Response Optimization', 'Faster key registration'),
      off('i4', 'Disable Pointer Precision', 'Removes built-in mouse smoothing'),
    ],
  },
  {
    name: 'Memory',
    tweaks: [
      off('m1', 'Disable Paging Executive', 'Keeps kernel in RAM, not disk'),
      off('m2', 'Large System Cache', 'More RAM for file caching'),
      off('m3', 'Disable Last Access Timestamp', 'Reduces disk writes on file access'),
      off('m4', 'Clear Standby Memory', 'Frees cached memory from closed apps'),
    ],
  },
];

/** Tweaks that take effect only after a restart: marked "↻" and answered with the restart toast. */
export const restartRequiredTweaks: ReadonlySet<string> = new Set(['g4', 'g6', 'f4', 'f5', 'i1', 'm1', 'm2']);
