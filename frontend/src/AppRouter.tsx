import { useEffect } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router-dom';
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
        <Route path="/optimizer" element={<optimizer.Page />} />
        <Route path="/network" element={<network.Page />} />
        <Route path="/debloater" element={<debloater.Page />} />
        <Route path="/games" element={<games.Page />} />
        <Route path="/presets" element={<config.Page />} />
        <Route path="/restore" element={<restore.Page />} />
        <Route path="/settings" element={<settings.Page />} />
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
