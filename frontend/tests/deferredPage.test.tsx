import { act, render, screen } from '@testing-library/react';
import { Component, Suspense, type ComponentType, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { deferredPage } from '../src/deferredPage';
import { deferred } from './fakes/fakeBridge';

const Shown = () => <p data-testid="page">the page</p>;

class Caught extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error ? <p data-testid="caught">{String(this.state.error)}</p> : this.props.children;
  }
}

function renderPage(Page: ComponentType) {
  return render(
    <Caught>
      <Suspense fallback={<p data-testid="waiting" />}>
        <Page />
      </Suspense>
    </Caught>,
  );
}

describe('deferredPage', () => {
  it('waits for its code, fetched once however often it is asked for, then shows the page', async () => {
    const code = deferred<typeof Shown>();
    const importPage = vi.fn(() => code.promise);
    const page = deferredPage(importPage);
    const first = page.load();
    expect(page.load()).toBe(first);
    renderPage(page.Page);
    expect(screen.getByTestId('waiting')).toBeTruthy();
    expect(screen.queryByTestId('page')).toBeNull();
    await act(async () => code.resolve(Shown));
    expect(screen.getByTestId('page').textContent).toBe('the page');
    expect(importPage).toHaveBeenCalledTimes(1);
  });

  it('once its code is here, draws in the first pass with no fallback in between', async () => {
    const page = deferredPage(() => Promise.resolve(Shown));
    await page.load();
    renderPage(page.Page);
    expect(screen.getByTestId('page')).toBeTruthy();
    expect(screen.queryByTestId('waiting')).toBeNull();
  });

  it('a chunk that cannot be loaded is reported and shown as an error, not retried', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const importPage = vi.fn(() => Promise.reject(new Error('no such chunk')));
    const page = deferredPage(importPage);
    await page.load();
    renderPage(page.Page);
    expect(screen.getByTestId('caught').textContent).toBe('Error: no such chunk');
    expect(importPage).toHaveBeenCalledTimes(1);
    expect(logged.mock.calls.some(([text]) => String(text).includes('could not be loaded'))).toBe(true);
  });
});
