import { act } from '@testing-library/react';
import { vi } from 'vitest';

/** Moves the fake clock on and lets React finish what the timers started. */
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/**
 * Like `advance`, but renders after every step, so that what a timer changed is drawn by the frames
 * that follow it rather than only at the end.
 */
export async function advanceInSteps(ms: number, step = 100): Promise<void> {
  for (let done = 0; done < ms; done += step) await advance(Math.min(step, ms - done));
}
