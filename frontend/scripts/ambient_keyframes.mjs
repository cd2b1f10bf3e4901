// Writes src/ambient_keyframes.css, the keyframes of the layout's ambient layer:
//   node scripts/ambient_keyframes.mjs
//
// The ambient layer moves so slowly and so faintly (a few levels of colour over seconds) that drawing it
// 60 times a second shows nothing that 4 times a second does not, yet every change repaints most of the
// window. So each animation keeps its keyframes and its easing, but its values change only on a common
// grid of 250 ms from the animation's start: within each keyframe interval the easing becomes a
// staircase (a CSS linear() function with held values) that follows the easing curve at the grid's
// instants. All the animations start together with the layout, so they change on the same instants.

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const kGridSeconds = 0.25;

// The CSS keywords' curves: linear, and ease-in-out = cubic-bezier(0.42, 0, 0.58, 1).
export function easing(name) {
  if (name === 'linear') return (x) => x;
  if (name !== 'ease-in-out') throw new Error(`unknown easing ${name}`);
  const bezier = (t, a, b) => 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t;
  return (x) => {
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 60; i++) {
      const mid = (lo + hi) / 2;
      if (bezier(mid, 0.42, 0.58) < x) lo = mid;
      else hi = mid;
    }
    return bezier((lo + hi) / 2, 0, 1);
  };
}

const round = (value, digits) => Number(value.toFixed(digits));

/**
 * The staircase of one keyframe interval from `startSeconds` to `endSeconds` of an iteration: held
 * values that change only at multiples of the grid, each the easing's value at the instant it starts.
 * Returns the steps as {at, value}: `at` the interval's progress (0..1) where the value starts.
 */
export function staircase(curve, startSeconds, endSeconds, grid = kGridSeconds) {
  const length = endSeconds - startSeconds;
  const steps = [{ at: 0, value: 0 }];
  const first = Math.floor(startSeconds / grid + 1e-9) + 1;
  for (let k = first; k * grid < endSeconds - 1e-9; k++) {
    const at = (k * grid - startSeconds) / length;
    steps.push({ at, value: curve(at) });
  }
  return steps;
}

/** The CSS linear() function of a staircase. */
export function linearFunction(steps) {
  const points = steps.map((step, i) => {
    const end = i + 1 < steps.length ? steps[i + 1].at : 1;
    return `${round(step.value, 5)} ${round(step.at * 100, 4)}% ${round(end * 100, 4)}%`;
  });
  return `linear(${points.join(', ')})`;
}

// Every animation of the layer: its name, cycle, easing, and keyframes (offsets 0..1, declarations).
const orb = (frames) => frames.map(([at, x, y, scale, opacity]) => [at, `transform: translate(${x}px, ${y}px) scale(${scale}); opacity: ${opacity};`]);
const line = (rotate, from, to) => [
  [0, `transform: rotate(${rotate}deg) translateY(${from}%);`],
  [1, `transform: rotate(${rotate}deg) translateY(${to}%);`],
];
export const ambientAnimations = [
  { name: 'ambient-line-1', seconds: 20, easing: 'linear', frames: line(20, -8, 8) },
  { name: 'ambient-line-2', seconds: 26, easing: 'linear', frames: line(-15, 6, -6) },
  { name: 'ambient-line-3', seconds: 22, easing: 'linear', frames: line(25, -10, 10) },
  {
    name: 'ambient-orb-1',
    seconds: 18,
    easing: 'ease-in-out',
    frames: orb([[0, 0, 0, 1, 0.7], [0.33, 40, -25, 1.1, 1], [0.66, -25, 20, 0.9, 0.8], [1, 0, 0, 1, 0.7]]),
  },
  {
    name: 'ambient-orb-2',
    seconds: 22,
    easing: 'ease-in-out',
    frames: orb([[0, 0, 0, 1, 0.5], [0.5, -50, -35, 1.15, 0.9], [1, 0, 0, 1, 0.5]]),
  },
  {
    name: 'ambient-orb-3',
    seconds: 15,
    easing: 'ease-in-out',
    frames: orb([[0, 0, 0, 1, 0.4], [0.25, 25, -30, 1.05, 0.8], [0.75, -20, 15, 0.95, 0.5], [1, 0, 0, 1, 0.4]]),
  },
  {
    name: 'ambient-mesh',
    seconds: 30,
    easing: 'ease-in-out',
    frames: [[0, 'opacity: 0.8; transform: scale(1);'], [0.5, 'opacity: 1; transform: scale(1.03);'], [1, 'opacity: 0.8; transform: scale(1);']],
  },
  {
    name: 'ambient-grid',
    seconds: 12,
    easing: 'ease-in-out',
    frames: [[0, 'opacity: 0.3;'], [0.5, 'opacity: 0.7;'], [1, 'opacity: 0.3;']],
  },
  {
    name: 'ambient-gradient-shift',
    seconds: 8,
    easing: 'ease-in-out',
    frames: [[0, 'opacity: 0.5;'], [0.5, 'opacity: 1;'], [1, 'opacity: 0.5;']],
  },
];

// A linear interval that starts on the grid is the plain steps() function: the same staircase.
function timingFunction(curveName, curve, startSeconds, endSeconds) {
  const count = (endSeconds - startSeconds) / kGridSeconds;
  const aligned = Number.isInteger(round(startSeconds / kGridSeconds, 9)) && Number.isInteger(round(count, 9));
  if (curveName === 'linear' && aligned) return `steps(${round(count, 9)}, jump-end)`;
  return linearFunction(staircase(curve, startSeconds, endSeconds));
}

export function ambientKeyframesCss() {
  const blocks = ambientAnimations.map(({ name, seconds, easing: curveName, frames }) => {
    const curve = easing(curveName);
    const rules = frames.map(([at, declarations], i) => {
      const next = frames[i + 1];
      const timing = next ? ` animation-timing-function: ${timingFunction(curveName, curve, at * seconds, next[0] * seconds)};` : '';
      return `  ${round(at * 100, 4)}% { ${declarations}${timing} }`;
    });
    return `@keyframes ${name} {\n${rules.join('\n')}\n}`;
  });
  return `/* Generated by scripts/ambient_keyframes.mjs; change that and run it, not this file. */\n${blocks.join('\n')}\n`;
}

const here = fileURLToPath(import.meta.url);
const runAsScript = process.argv[1] === here;
const targetPath = () => join(dirname(here), '..', 'src', 'ambient_keyframes.css');

/** The keyframes as the page ships them. */
export function shippedKeyframesCss() {
  return readFileSync(targetPath(), 'utf8');
}

if (runAsScript) writeFileSync(targetPath(), ambientKeyframesCss());
