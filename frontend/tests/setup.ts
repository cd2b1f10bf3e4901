import { cleanup } from '@testing-library/react';
import { afterEach, beforeAll, vi } from 'vitest';
import { loadPages } from '../src/AppRouter';

// jsdom has no canvas; the panel then draws nothing, as it would without a context.
HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;

// In the window every page's code arrives while the start screen runs; the tests render pages
// directly, so they get it first.
beforeAll(() => loadPages());

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__brimwell;
  window.localStorage.clear();
});
