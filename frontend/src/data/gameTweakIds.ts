// The per-game real-tweak ids the back end's catalogue answers to, by game prefix, in its own order.
// The Games page sends all of them except the "_res" ids, which the back end handles elsewhere.
const aspectsByPrefix: Readonly<Record<string, readonly string[]>> = {
  fn: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'cache', 'threaded'],
  val: ['res', 'priority', 'fullscreen', 'timer', 'vanguard', 'mouse', 'network'],
  cs2: ['res', 'priority', 'fullscreen', 'timer', 'threads', 'shader', 'network', 'mouse'],
  apex: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'memory', 'streaming'],
  rbx: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'network', 'fps'],
  mc: ['res', 'priority', 'fullscreen', 'timer', 'java', 'memory', 'gpu'],
  r6: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'network', 'shader'],
  cod: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'shader', 'vram', 'network'],
  lol: ['res', 'priority', 'fullscreen', 'timer', 'network', 'client', 'gpu'],
  ow: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'network', 'render'],
  rl: ['res', 'priority', 'fullscreen', 'timer', 'gpu', 'network', 'input'],
};

/** All 79 per-game ids of the back end. */
export const backEndGameTweakIds: readonly string[] = Object.entries(aspectsByPrefix).flatMap(([prefix, aspects]) =>
  aspects.map((aspect) => `${prefix}_${aspect}`),
);
