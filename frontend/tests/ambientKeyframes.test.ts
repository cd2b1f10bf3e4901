import { describe, expect, it } from 'vitest';
import {
  ambientAnimations,
  ambientKeyframesCss,
  easing,
  kGridSeconds,
  kLevelStep,
  kSharedNames,
  kSharedSpanSeconds,
  levelsOverFrame,
  ownStaircases,
  ruleColours,
  sharedStaircases,
  shippedKeyframesCss,
  staircase,
  // @ts-expect-error: a plain script of the build, without type declarations
} from '../scripts/ambient_keyframes.mjs';

type Step = { at: number; value: number };
type Frame = { at: number } & Record<string, number>;
type Animation = {
  name: string;
  seconds: number;
  easing: string;
  frames: Frame[];
  levels: (from: Frame, to: Frame) => number;
};
type Interval = { start: number; end: number; levels: number; steps: Step[] };

/**
 * Walks an interval finely with its staircase: the most the held look is away from the smooth one, in
 * levels, and whether every step after the first lies on the grid.
 */
function heldLag(curve: (x: number) => number, { start, end, levels, steps }: Interval) {
  let worst = 0;
  const onGrid = steps.slice(1).every((step) => {
    const instant = (start + step.at * (end - start)) / kGridSeconds;
    return Math.abs(instant - Math.round(instant)) < 1e-6;
  });
  for (let i = 0; i <= 2000; i++) {
    const at = i / 2000;
    const held = [...steps].reverse().find((step) => step.at <= at + 1e-12)!;
    worst = Math.max(worst, levels * Math.abs(curve(at) - held.value));
  }
  return { worst, onGrid };
}

describe('the ambient keyframes', () => {
  it('are the generator\'s output, so the stepped easing follows the keyframes it was made from', () => {
    expect(shippedKeyframesCss()).toBe(ambientKeyframesCss());
  });

  it.each<[string, number, number, number]>([
    // name, interval start and end (seconds into the cycle), steps expected
    ['a whole interval from the start', 0, 5.94, 24],
    ['an interval that starts between grid instants', 5.94, 11.88, 25],
    ['a short interval inside one grid span', 3.1, 3.2, 1],
    ['an interval ending on a grid instant', 6, 9, 12],
  ])('change only on the common grid and hold the value midway through each span: %s', (_, start, end, count) => {
    const curve = easing('ease-in-out');
    const steps: Step[] = staircase(curve, start, end);
    expect(steps).toHaveLength(count);
    expect(steps[0]!.at).toBe(0);
    steps.forEach((step, i) => {
      const instant = start + step.at * (end - start);
      if (i > 0) expect(instant / kGridSeconds).toBeCloseTo(Math.round(instant / kGridSeconds), 9);
      const spanEnd = i + 1 < steps.length ? steps[i + 1]!.at : 1;
      expect(step.value).toBeCloseTo((curve(step.at) + curve(spanEnd)) / 2, 12);
    });
    // Held values never go back: the curve rises over the interval.
    for (let i = 1; i < steps.length; i++) expect(steps[i]!.value).toBeGreaterThan(steps[i - 1]!.value);
  });

  it('hold each element\'s look within half a level of the smooth animation\'s, rounding its opacity alike', () => {
    const animations = ambientAnimations() as Animation[];
    const kOpaque = 254.5 / 255;
    let opaqueSpans = 0;
    for (const animation of animations) {
      const curve = easing(animation.easing);
      const shared = kSharedNames.indexOf(animation.name);
      const intervals = (
        shared < 0
          ? ownStaircases(animation)
          : sharedStaircases(animations.filter((a) => kSharedNames.includes(a.name)))[shared]
      ) as (Interval & { from: Frame; opaque: { from: number; to: number } | null })[];
      const span = shared < 0 ? animation.seconds : kSharedSpanSeconds;
      // The intervals follow each other from 0 to the end of the span.
      expect(intervals[0]!.start).toBe(0);
      expect(intervals[intervals.length - 1]!.end).toBeCloseTo(span, 9);
      for (const interval of intervals) {
        const lag = heldLag(curve, interval);
        expect(lag.onGrid, animation.name).toBe(true);
        expect(lag.worst, animation.name).toBeLessThan(kLevelStep + 1e-9);
        // Where the smooth opacity rounds to 255/255 the held one does, but within a grid span of where
        // that starts or ends, and elsewhere it does not; it is never exactly 1.
        const to = animation.frames[(animation.frames.indexOf(interval.from) + 1) % animation.frames.length]!;
        if (interval.from.opacity === undefined) continue;
        const opacity = (progress: number) => interval.from.opacity! + (to.opacity! - interval.from.opacity!) * progress;
        const spanProgress = kGridSeconds / (interval.end - interval.start);
        if (interval.opaque) opaqueSpans++;
        for (let i = 0; i <= 1000; i++) {
          const at = i / 1000;
          const held = [...interval.steps].reverse().find((step) => step.at <= at + 1e-12)!;
          const smoothOpaque = opacity(curve(at)) >= kOpaque;
          const heldOpaque = opacity(held.value) >= kOpaque;
          expect(opacity(held.value)).toBeLessThan(1);
          const nearEdge =
            interval.opaque !== null &&
            Math.min(Math.abs(at - interval.opaque.from), Math.abs(at - interval.opaque.to)) <= spanProgress;
          if (!nearEdge) expect(heldOpaque, `${animation.name} at ${at}`).toBe(smoothOpaque);
        }
      }
    }
    // The orb that reaches 1, the mesh and the gradient shift, on both sides of their peak.
    expect(opaqueSpans).toBeGreaterThanOrEqual(2 + 2 * 4 + 2 * 15);
  });

  it('are written as the held values, each kept to the next by steps(1, jump-end), on the grid', () => {
    const css = ambientKeyframesCss() as string;
    const animations = ambientAnimations() as Animation[];
    for (const animation of animations) {
      const opening = css.indexOf(`@keyframes ${animation.name} {\n`);
      expect(opening).toBeGreaterThanOrEqual(0);
      const body = css.slice(css.indexOf('\n', opening) + 1, css.indexOf('\n}', opening));
      const rules = body.split('\n').map((line) => /^ {2}([\d.]+)% \{ (.*) \}$/.exec(line)!);
      const span = kSharedNames.includes(animation.name) ? kSharedSpanSeconds : animation.seconds;
      const intervals = (
        kSharedNames.includes(animation.name)
          ? sharedStaircases(animations.filter((a) => kSharedNames.includes(a.name)))[kSharedNames.indexOf(animation.name)]
          : ownStaircases(animation)
      ) as Interval[];
      // One rule per held span, and the last value again at 100 %.
      expect(rules).toHaveLength(intervals.reduce((n, interval) => n + interval.steps.length, 0) + 1);
      rules.forEach((rule, i) => {
        const seconds = (Number(rule[1]) / 100) * span;
        // On the grid, or where the animation's own keyframe is (an orb's at a third of its cycle).
        const ownKeyframe = animation.frames.some(
          (frame) => Math.abs(((seconds / animation.seconds) % 1) - frame.at) < 1e-6,
        );
        if (!ownKeyframe)
          expect(seconds / kGridSeconds, `${animation.name} ${rule[0]}`).toBeCloseTo(Math.round(seconds / kGridSeconds), 3);
        if (i + 1 < rules.length) expect(rule[2]).toMatch(/ animation-timing-function: steps\(1, jump-end\);$/);
      });
      expect(rules.at(-1)![1]).toBe('100');
      expect(rules.at(-1)![2]).toBe(rules.at(-2)![2]!.replace(' animation-timing-function: steps(1, jump-end);', ''));
    }
  });

  it('take far fewer instants than the grid has, and the layer-wide ones share theirs', () => {
    const animations = ambientAnimations() as Animation[];
    const shared = animations.filter((animation) => kSharedNames.includes(animation.name));
    const instants = new Set<string>();
    let steps = 0;
    for (const intervals of sharedStaircases(shared) as Interval[][])
      for (const { start, end, steps: stairs } of intervals)
        for (const step of stairs) {
          steps++;
          instants.add((start + step.at * (end - start)).toFixed(3));
        }
    const gridInstants = kSharedSpanSeconds / kGridSeconds;
    // Every grid instant for each of the three would be 3 x 480 steps over the span.
    expect(steps).toBeLessThan((3 * gridInstants) / 3);
    expect(instants.size).toBeLessThan(steps * 0.7);
  });

  it.each<[string, number[], number, number]>([
    // what, colour, opacity, levels over the frame #0e0f11 in its most changed channel
    ['the grid\'s white lines', [255, 255, 255], 0.015, 0.015 * (255 - 0x0e)],
    ['the accent', [0x6b, 0x72, 0x80], 0.04, 0.04 * (0x80 - 0x11)],
    ['a colour darker than the frame in one channel', [0, 200, 17], 0.5, 0.5 * (200 - 0x0f)],
  ])('count levels of colour against the frame: %s', (_, rgb, alpha, levels) => {
    expect(levelsOverFrame(rgb, alpha)).toBeCloseTo(levels, 9);
  });

  it('read a rule\'s gradient colours and their positions', () => {
    const rule = `radial-gradient(circle, color-mix(in srgb, var(--accent, #6b7280) 2.5%, transparent) 0px,
      rgba(100, 140, 255, 0.01) 15px, transparent 30px)`;
    const colours = ruleColours(rule) as { levels: number; px: number }[];
    expect(colours.map((c) => c.px)).toEqual([0, 15, 30]);
    expect(colours[0]!.levels).toBeCloseTo(0.025 * (0x80 - 0x11), 9);
    expect(colours[1]!.levels).toBeCloseTo(0.01 * (255 - 0x11), 9);
    expect(colours[2]!.levels).toBe(0);
  });

  it('uses the ease-in-out curve of CSS', () => {
    const curve = easing('ease-in-out');
    expect(curve(0)).toBeCloseTo(0, 9);
    expect(curve(0.5)).toBeCloseTo(0.5, 9);
    expect(curve(1)).toBeCloseTo(1, 9);
    // cubic-bezier(0.42, 0, 0.58, 1) at a quarter: slow start.
    expect(curve(0.25)).toBeCloseTo(0.129, 3);
  });
});
