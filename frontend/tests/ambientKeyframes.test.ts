import { describe, expect, it } from 'vitest';
// @ts-expect-error: a plain script of the build, without type declarations
import { ambientKeyframesCss, easing, kGridSeconds, shippedKeyframesCss, staircase } from '../scripts/ambient_keyframes.mjs';

type Step = { at: number; value: number };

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
  ])('change only on the common grid and follow the easing there: %s', (_, start, end, count) => {
    const curve = easing('ease-in-out');
    const steps: Step[] = staircase(curve, start, end);
    expect(steps).toHaveLength(count);
    expect(steps[0]).toEqual({ at: 0, value: 0 });
    for (const step of steps.slice(1)) {
      const instant = start + step.at * (end - start);
      expect(instant / kGridSeconds).toBeCloseTo(Math.round(instant / kGridSeconds), 9);
      expect(step.value).toBeCloseTo(curve(step.at), 12);
    }
    // Held values never go back: the curve rises over the interval.
    for (let i = 1; i < steps.length; i++) expect(steps[i]!.value).toBeGreaterThan(steps[i - 1]!.value);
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
