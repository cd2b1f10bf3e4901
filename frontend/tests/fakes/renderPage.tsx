import { act, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter, Outlet, Route, Routes } from 'react-router-dom';
import { routerFuture } from '../../src/AppRouter';

/** Renders one page the way the layout shows it, with the layout's outlet context. */
export function renderPage(page: ReactElement, searchQuery = '') {
  return render(
    <MemoryRouter initialEntries={['/page']} future={routerFuture}>
      <Routes>
        <Route element={<Outlet context={{ searchQuery }} />}>
          <Route path="/page" element={page} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
}

/** The stored JSON of a key, parsed. */
export function stored(key: string): unknown {
  const text = window.localStorage.getItem(key);
  return text === null ? null : JSON.parse(text);
}

export function isTicked(rowTestId: string): boolean {
  return screen.getByTestId(rowTestId).getAttribute('aria-checked') === 'true';
}

export function toastTexts(): string[] {
  return screen.queryAllByTestId('toast').map((toast) => toast.textContent ?? '');
}

/** Lets the promise callbacks that are due run, and React render what they changed. */
export async function flush(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; ++i) await Promise.resolve();
  });
}
