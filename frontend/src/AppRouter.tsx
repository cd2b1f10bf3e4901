import { useEffect } from 'react';
import { BrowserRouter, matchPath, Route, Routes } from 'react-router-dom';
import { deferredPage } from './deferredPage';
import { AppLayout } from './layout/AppLayout';
import { StartScreen } from './layout/StartScreen';

/** Opts in to the router's next behaviours now, which also keeps its console free of notices. */
export const routerFuture = { v7_startTransition: true, v7_relativeSplatPath: true } as const;

// The start screen and the layout are in the page's first script; each page is a chunk of its own, so
// the start screen draws without waiting for code it does not show.
const optimizer = deferredPage(() => import('./pages/OptimizerPage').then((m) => m.OptimizerPage));
const network = deferredPage(() => import('./pages/NetworkPage').then((m) => m.NetworkPage));
const debloater = deferredPage(() => import('./pages/DebloaterPage').then((m) => m.DebloaterPage));
const games = deferredPage(() => import('./pages/GamesPage').then((m) => m.GamesPage));
const config = deferredPage(() => import('./pages/ConfigPage').then((m) => m.ConfigPage));
const restore = deferredPage(() => import('./pages/RestorePage').then((m) => m.RestorePage));
const settings = deferredPage(() => import('./pages/SettingsPage').then((m) => m.SettingsPage));
const pages = [optimizer, network, debloater, games, config, restore, settings];

/** The layout's routes: a path and the page it shows. */
const pageRoutes = [
  { path: '/optimizer', page: optimizer },
  { path: '/network', page: network },
  { path: '/debloater', page: debloater },
  { path: '/games', page: games },
  { path: '/presets', page: config },
  { path: '/restore', page: restore },
  { path: '/settings', page: settings },
];

/** Whether the route table draws the start screen for `pathname`: "/" and every path that names no route. */
export function showsStartScreen(pathname: string): boolean {
  return !pageRoutes.some(({ path }) => matchPath({ path, end: true }, pathname));
}

/** Fetches every page's code; settles once all of them can be shown. */
export function loadPages(): Promise<void> {
  return Promise.all(pages.map((page) => page.load())).then(() => undefined);
}

/** The route table; the start screen is the one route outside the layout. */
export function AppRoutes() {
  // Right after the first render: by the time the start screen moves on, every page is here.
  useEffect(() => {
    void loadPages();
  }, []);
  return (
    <Routes>
      <Route path="/" element={<StartScreen />} />
      <Route element={<AppLayout />}>
        {pageRoutes.map(({ path, page }) => (
          <Route key={path} path={path} element={<page.Page />} />
        ))}
      </Route>
      {/* The start screen draws at once for a path that names no route and puts "/" in its place: the
          same screen on the same spot, so it runs its sequence once. */}
      <Route path="*" element={<StartScreen />} />
    </Routes>
  );
}

export function AppRouter() {
  return (
    <BrowserRouter future={routerFuture}>
      <AppRoutes />
    </BrowserRouter>
  );
}
