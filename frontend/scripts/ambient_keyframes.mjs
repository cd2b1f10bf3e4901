// Writes src/ambient_keyframes.css, the keyframes of the layout's ambient layer:
//   node scripts/ambient_keyframes.mjs
//
// The ambient layer moves so slowly and so faintly (a few levels of colour over seconds) that drawing it
// 60 times a second shows nothing that a few steps do not, yet every change repaints most of the
// window. So each animation keeps its keyframes and its easing, but within each keyframe interval its
// value is held and changes only at instants of a common grid of 250 ms from the animation's start: the
// keyframes written out are the held values, each kept to the next by steps(1, jump-end). All the
// animations start together with the layout, so their instants are the same.
//
// An element takes a grid instant only when holding on would let its look drift more than half a level
// of colour (of 255) from the smooth animation's on the pixel where its look changes the most: each held
// value is the one midway through its span (the curve is monotone within a keyframe interval), and a
// span ends before its change would pass one level. The most a pixel changes over an interval is an
// upper bound worked out from the element's colours in index.css, against the frame's colour where they
// stand out the most. Over a whole interval the grid's lines, for one, brighten by under three levels,
// so they take three instants where a step at every one would repaint the window 24 times.
//
// The painter rounds an opacity to 1/255ths, and draws one that rounds to 255/255 otherwise than the
// rest, and exactly 1 otherwise again (each a level or so apart over much of the window). A smooth
// animation that reaches 1 spends a second or so rounding to 255/255 around it and is at 1 only for an
// instant; so no span of a held value straddles the instant where the smooth animation's opacity starts
// or stops rounding to 255/255, and none holds exactly 1.

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const kGridSeconds = 0.25;
// How far, in levels of colour (of 255), an element's held look may drift from the smooth animation's.
export const kLevelStep = 0.5;

/** The input (0..1) at which `rising`, a function that rises over 0..1, reaches `value`. */
function inputReaching(rising, value) {
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 60; i++) {
    const mid = (lo + hi) / 2;
    if (rising(mid) < value) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

// The CSS keywords' curves: linear, and ease-in-out = cubic-bezier(0.42, 0, 0.58, 1).
export function easing(name) {
  if (name === 'linear') return (x) => x;
  if (name !== 'ease-in-out') throw new Error(`unknown easing ${name}`);
  const bezier = (t, a, b) => 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t;
  return (x) => bezier(inputReaching((t) => bezier(t, 0.42, 0.58), x), 0, 1);
}

const round = (value, digits) => Number(value.toFixed(digits));

// The least opacity the painter rounds to 255/255.
const kOpaque = 254.5 / 255;

/**
 * The part of a keyframe interval, {from, to} in progress with its inner end on the grid instant nearest
 * to where the smooth animation's opacity starts or stops rounding to 255/255; null when it never does.
 */
export function opaqueSpan(curve, fromOpacity, toOpacity, startSeconds, endSeconds) {
  const rises = toOpacity === 1 && fromOpacity < 1;
  if (!rises && !(fromOpacity === 1 && toOpacity < 1)) return null;
  const eased = rises ? (kOpaque - fromOpacity) / (1 - fromOpacity) : (1 - kOpaque) / (1 - toOpacity);
  const seconds = startSeconds + inputReaching(curve, eased) * (endSeconds - startSeconds);
  const at = (Math.round(seconds / kGridSeconds) * kGridSeconds - startSeconds) / (endSeconds - startSeconds);
  const inner = Math.min(1, Math.max(0, at));
  if (rises ? inner >= 1 : inner <= 0) return null;
  return rises ? { from: inner, to: 1 } : { from: 0, to: inner };
}

/**
 * One keyframe interval, {start, end} in seconds, whose look changes a pixel by `levels` at most over
 * the whole interval, cut into held spans at grid instants. A span ends before holding on would let the
 * look drift more than `kLevelStep` from the smooth one, and at the edge of the interval's opaque span
 * (if any), inside which it holds on.
 */
class HeldSpans {
  constructor(curve, { start, end, levels, opaque = null }) {
    Object.assign(this, { curve, start, end, levels, opaque });
    this.cuts = [0];
  }

  progress(seconds) {
    return (seconds - this.start) / (this.end - this.start);
  }

  /**
   * At grid instant `at` (progress, inside the interval) with the next grid instant at `next`: whether
   * a span must end here, and how far (in levels) the look has moved since the last cut.
   */
  consider(at, next) {
    const { opaque, curve, levels } = this;
    const last = this.cuts[this.cuts.length - 1];
    if (opaque) {
      const edge = opaque.from > 0 ? opaque.from : opaque.to;
      if (Math.abs(at - edge) < 1e-9) return { must: true, moved: Infinity };
      if (at > opaque.from && at < opaque.to) return { must: false, moved: 0 };
      if (at < opaque.from) next = Math.min(next, opaque.from);
    }
    const drift = levels * Math.abs(curve(next) - curve(last));
    // Written so that an unbounded interval (levels Infinity) that has not moved, NaN here, cuts too.
    return { must: !(drift <= 2 * kLevelStep), moved: levels * Math.abs(curve(at) - curve(last)) };
  }

  /** The spans as {at, value}: where each starts and the eased progress it holds, midway through it. */
  spans() {
    return this.cuts.map((at, i) => {
      const end = i + 1 < this.cuts.length ? this.cuts[i + 1] : 1;
      return { at, value: (this.curve(at) + this.curve(end)) / 2 };
    });
  }
}

/** The grid instants strictly inside `start`..`end` seconds. */
function gridInstants(start, end) {
  const instants = [];
  for (let k = Math.floor(start / kGridSeconds + 1e-9) + 1; k * kGridSeconds < end - 1e-9; k++) instants.push(k * kGridSeconds);
  return instants;
}

/**
 * The staircase of one keyframe interval from `startSeconds` to `endSeconds` of an iteration (see
 * `HeldSpans`). Returns the held spans as {at, value}: `at` the interval's progress (0..1) where the
 * span starts (on the grid, but for the first), `value` the eased progress held over it. Without
 * `levels` the value changes at every grid instant.
 */
export function staircase(curve, startSeconds, endSeconds, levels = Infinity, opaque = null) {
  const interval = new HeldSpans(curve, { start: startSeconds, end: endSeconds, levels, opaque });
  for (const seconds of gridInstants(startSeconds, endSeconds)) {
    const at = interval.progress(seconds);
    if (interval.consider(at, Math.min(1, interval.progress(seconds + kGridSeconds))).must) interval.cuts.push(at);
  }
  return interval.spans();
}

// The frame's colour, under the whole layer. A colour of the layer changes a pixel the most over this
// darkest of backgrounds; whatever lies above the layer only dims the change.
const kFrame = [0x0e, 0x0f, 0x11];
const kAccent = [0x6b, 0x72, 0x80];

/** The levels a colour of opacity `alpha` lifts the frame's colour by, in its most changed channel. */
export function levelsOverFrame(rgb, alpha) {
  return alpha * Math.max(...rgb.map((channel, i) => Math.abs(channel - kFrame[i])));
}

const stylesheetPath = () => join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'index.css');

/** The text of the rule of `selector` in the stylesheet. */
function ruleOf(css, selector) {
  const start = css.indexOf(`\n${selector} {`);
  if (start < 0) throw new Error(`index.css has no rule ${selector}`);
  return css.slice(start, css.indexOf('\n}', start));
}

/**
 * The colours of a rule's gradients in their order, each as the levels it lifts the frame by and its
 * position in px where one is given (the transparent stops count 0).
 */
export function ruleColours(rule) {
  const pattern =
    /color-mix\(in srgb, var\(--accent, #6b7280\) ([\d.]+)%, transparent\)(?: (\d+)px)?|rgba\((\d+), (\d+), (\d+), ([\d.]+)\)(?: (\d+)px)?|transparent (\d+)px/g;
  const colours = [];
  for (const m of rule.matchAll(pattern)) {
    if (m[1] !== undefined) colours.push({ levels: levelsOverFrame(kAccent, Number(m[1]) / 100), px: m[2] && Number(m[2]) });
    else if (m[3] !== undefined)
      colours.push({ levels: levelsOverFrame([m[3], m[4], m[5]].map(Number), Number(m[6])), px: m[7] && Number(m[7]) });
    else colours.push({ levels: 0, px: Number(m[8]) });
  }
  return colours;
}

/** Everything the rule's colours add to one pixel at most: all its gradients' strongest colours. */
function peakLevels(rule) {
  return ruleColours(rule).reduce((sum, colour) => sum + colour.levels, 0);
}

/** The rule's own opacity (1 when it sets none). */
function ruleOpacity(rule) {
  const m = /\bopacity: ([\d.]+);/.exec(rule);
  return m ? Number(m[1]) : 1;
}

/**
 * An orb's profile (its pre-drawn blur, radial stops in px): the steepest fall in levels per px, and
 * the most a point of it changes per unit of scale (a point at radius r moves r times the change).
 */
function orbProfile(rule) {
  const stops = ruleColours(rule);
  let slope = 0;
  let radial = 0;
  for (let i = 1; i < stops.length; i++) {
    const fall = Math.abs(stops[i].levels - stops[i - 1].levels) / (stops[i].px - stops[i - 1].px);
    slope = Math.max(slope, fall);
    radial = Math.max(radial, fall * stops[i].px);
  }
  return { peak: stops[0].levels, slope, radial };
}

// The bounds of each kind of element: the most any pixel of it changes, in levels, between two frames.
const lineLevels = (peak) => (from, to) => (peak * Math.abs(to.y - from.y)) / 50;  // 0 to peak over half its height
const orbLevels = ({ peak, slope, radial }) => (from, to) => {
  const opacity = Math.max(from.opacity, to.opacity);
  const smallest = Math.min(from.scale, to.scale);
  const shift = Math.hypot(to.x - from.x, to.y - from.y);
  return peak * Math.abs(to.opacity - from.opacity) + (opacity * (slope * shift + radial * Math.abs(to.scale - from.scale))) / smallest;
};
// A layer-wide gradient scaled about the layer's centre: a point moves at most its distance from the
// centre times the change, and no gradient reaches its end nearer than half that distance's span.
const coverLevels = (peak) => (from, to) =>
  peak * Math.abs(to.opacity - from.opacity) + 2 * peak * Math.max(from.opacity, to.opacity) * Math.abs((to.scale ?? 1) - (from.scale ?? 1));

// Every animation of the layer: its name, cycle, easing, keyframes (offsets 0..1 with their values),
// how a keyframe is written, and the bound of the look's change between two keyframes.
function layerAnimations(css) {
  const line = (n, rotate, from, to, seconds) => ({
    name: `ambient-line-${n}`,
    seconds,
    easing: 'linear',
    frames: [{ at: 0, y: from }, { at: 1, y: to }],
    declarations: ({ y }) => `transform: rotate(${rotate}deg) translateY(${y}%);`,
    levels: lineLevels(peakLevels(ruleOf(css, '.ambient-line')) * ruleOpacity(ruleOf(css, `.ambient-line-${n}`))),
  });
  const orb = (n, seconds, frames) => ({
    name: `ambient-orb-${n}`,
    seconds,
    easing: 'ease-in-out',
    frames: frames.map(([at, x, y, scale, opacity]) => ({ at, x, y, scale, opacity })),
    declarations: ({ x, y, scale, opacity }) => `transform: translate(${x}px, ${y}px) scale(${scale}); opacity: ${opacity};`,
    levels: orbLevels(orbProfile(ruleOf(css, `.ambient-orb-${n}::before`))),
  });
  const cover = (name, seconds, frames, declarations) => {
    const rule = ruleOf(css, `.${name}`);
    if (!rule.includes(`animation: ${name} ${kSharedSpanSeconds}s `))
      throw new Error(`index.css must run ${name} over the ${kSharedSpanSeconds} s its keyframes are written for`);
    return { name, seconds, easing: 'ease-in-out', frames, declarations, levels: coverLevels(peakLevels(rule)) };
  };
  const fade = ({ opacity }) => `opacity: ${opacity};`;
  return [
    line(1, 20, -8, 8, 20),
    line(2, -15, 6, -6, 26),
    line(3, 25, -10, 10, 22),
    orb(1, 18, [[0, 0, 0, 1, 0.7], [0.33, 40, -25, 1.1, 1], [0.66, -25, 20, 0.9, 0.8], [1, 0, 0, 1, 0.7]]),
    orb(2, 22, [[0, 0, 0, 1, 0.5], [0.5, -50, -35, 1.15, 0.9], [1, 0, 0, 1, 0.5]]),
    orb(3, 15, [[0, 0, 0, 1, 0.4], [0.25, 25, -30, 1.05, 0.8], [0.75, -20, 15, 0.95, 0.5], [1, 0, 0, 1, 0.4]]),
    cover(
      'ambient-mesh',
      30,
      [{ at: 0, opacity: 0.8, scale: 1 }, { at: 0.5, opacity: 1, scale: 1.03 }, { at: 1, opacity: 0.8, scale: 1 }],
      ({ opacity, scale }) => `opacity: ${opacity}; transform: scale(${scale});`,
    ),
    cover('ambient-grid', 12, [{ at: 0, opacity: 0.3 }, { at: 0.5, opacity: 0.7 }, { at: 1, opacity: 0.3 }], fade),
    cover('ambient-gradient-shift', 8, [{ at: 0, opacity: 0.5 }, { at: 0.5, opacity: 1 }, { at: 1, opacity: 0.5 }], fade),
  ];
}

/** The layer's animations as the stylesheet of the page describes them. */
export function ambientAnimations() {
  return layerAnimations(readFileSync(stylesheetPath(), 'utf8'));
}

// The layer-wide elements (the mesh, the grid, the gradient shift) repaint the whole window on each of
// their steps, so they take them together: over a span that holds whole cycles of each, at an instant
// one of them must take (or a keyframe of one, where its value changes anyway), every other one whose
// look has moved half a level or more since its own last step takes it too. Their keyframes are
// written over that span, repeating their cycles, so the shared instants stay shared from one span to
// the next.
export const kSharedSpanSeconds = 120;
const kRideAlong = kLevelStep;

/** Every keyframe interval of `animation` over `span` seconds (whole cycles), in seconds from its start. */
function intervalsOver(animation, span) {
  const { seconds, frames } = animation;
  const cycles = Math.round(span / seconds);
  if (Math.abs(cycles * seconds - span) > 1e-9) throw new Error(`${animation.name}: ${span} s is not whole cycles`);
  const intervals = [];
  for (let cycle = 0; cycle < cycles; cycle++)
    for (let i = 0; i + 1 < frames.length; i++)
      intervals.push(intervalOf(animation, i, cycle * seconds));
  return intervals;
}

/** Keyframe interval `i` of `animation` in seconds from `offset`, with its bound and opaque span. */
function intervalOf({ seconds, easing: curveName, frames, levels }, i, offset = 0) {
  const [from, to] = [frames[i], frames[i + 1]];
  const start = offset + from.at * seconds;
  const end = offset + to.at * seconds;
  const opaque = from.opacity === undefined ? null : opaqueSpan(easing(curveName), from.opacity, to.opacity, start, end);
  return { from, to, start, end, levels: levels(from, to), opaque };
}

/**
 * The staircases of animations that step together over `span` seconds: for each animation, its
 * intervals over the span ({start, end} in seconds, `levels`, `opaque`) with their held spans as
 * `staircase` gives them (`steps`).
 */
export function sharedStaircases(animations, span = kSharedSpanSeconds) {
  const tracks = animations.map((animation) => {
    const curve = easing(animation.easing);
    return intervalsOver(animation, span).map((interval) => ({ interval, held: new HeldSpans(curve, interval) }));
  });
  for (const t of gridInstants(0, span)) {
    let repaint = false;
    const candidates = tracks.map((intervals) => {
      const { interval, held } = intervals.find(({ interval: i }) => i.start <= t + 1e-9 && t < i.end - 1e-9);
      if (Math.abs(interval.start - t) <= 1e-9) {
        repaint = true;  // a keyframe: the value changes here anyway
        return null;
      }
      const at = held.progress(t);
      const { must, moved } = held.consider(at, Math.min(1, held.progress(t + kGridSeconds)));
      if (must) repaint = true;
      return { held, at, must, moved };
    });
    if (!repaint) continue;
    for (const candidate of candidates)
      if (candidate && (candidate.must || candidate.moved >= kRideAlong)) candidate.held.cuts.push(candidate.at);
  }
  return tracks.map((intervals) => intervals.map(({ interval, held }) => ({ ...interval, steps: held.spans() })));
}

/** An animation's intervals over one cycle, each stepping on its own, as `sharedStaircases` gives them. */
export function ownStaircases(animation) {
  const curve = easing(animation.easing);
  return animation.frames.slice(0, -1).map((_, i) => {
    const interval = intervalOf(animation, i);
    return { ...interval, steps: staircase(curve, interval.start, interval.end, interval.levels, interval.opaque) };
  });
}

/** The values between two keyframes at eased progress `value`. */
function mix(from, to, value) {
  const frame = {};
  for (const key of Object.keys(from)) frame[key] = round(from[key] + (to[key] - from[key]) * value, 5);
  return frame;
}

/**
 * An animation's keyframes over `span` seconds from its intervals over that span: one per held span,
 * holding its value to the next (steps(1, jump-end)). Timing functions of steps let WebKit resolve the
 * animation only when a step is due; under any other it resolves the element's style on every frame.
 */
function keyframesOf(animation, intervals, span) {
  const rules = [];
  let last = '';
  for (const { from, to, start, end, steps } of intervals)
    for (const { at, value } of steps) {
      last = animation.declarations(mix(from, to, value));
      const offset = (start + at * (end - start)) / span;
      rules.push(`  ${round(offset * 100, 6)}% { ${last} animation-timing-function: steps(1, jump-end); }`);
    }
  return [...rules, `  100% { ${last} }`];
}

export const kSharedNames = ['ambient-mesh', 'ambient-grid', 'ambient-gradient-shift'];

export function ambientKeyframesCss() {
  const animations = ambientAnimations();
  const shared = animations.filter((animation) => kSharedNames.includes(animation.name));
  const sharedIntervals = sharedStaircases(shared);
  const blocks = animations.map((animation) => {
    const index = shared.indexOf(animation);
    const rules =
      index < 0
        ? keyframesOf(animation, ownStaircases(animation), animation.seconds)
        : keyframesOf(animation, sharedIntervals[index], kSharedSpanSeconds);
    return `@keyframes ${animation.name} {\n${rules.join('\n')}\n}`;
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
