import { cleanup } from '@testing-library/react';
import { afterEach, beforeAll, vi } from 'vitest';
import { loadPages } from '../src/AppRouter';
import { loadMotion } from '../src/layout/startMotion';

// jsdom has no canvas; the panel then draws nothing, as it would without a context.
HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;

// In the window the pages' code and the start screen's animations arrive while the start screen runs;
// the tests render pages and the screen directly, so they get both first.
beforeAll(() => Promise.all([loadPages(), loadMotion()]));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__brimwell;
  window.localStorage.clear();
});
