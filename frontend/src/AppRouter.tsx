import { BrowserRouter, Navigate, Route, Routes } from 'react-router-dom';
import { AppLayout } from './layout/AppLayout';
import { StartScreen } from './layout/StartScreen';
import { ConfigPage } from './pages/ConfigPage';
import { DebloaterPage } from './pages/DebloaterPage';
import { GamesPage } from './pages/GamesPage';
import { NetworkPage } from './pages/NetworkPage';
import { OptimizerPage } from './pages/OptimizerPage';
import { RestorePage } from './pages/RestorePage';
import { SettingsPage } from './pages/SettingsPage';

/** Opts in to the router's next behaviours now, which also keeps its console free of notices. */
export const routerFuture = { v7_startTransition: true, v7_relativeSplatPath: true } as const;

/** The route table; the start screen is the one route outside the layout. */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<StartScreen />} />
      <Route element={<AppLayout />}>
        <Route path="/optimizer" element={<OptimizerPage />} />
        <Route path="/network" element={<NetworkPage />} />
        <Route path="/debloater" element={<DebloaterPage />} />
        <Route path="/games" element={<GamesPage />} />
        <Route path="/presets" element={<ConfigPage />} />
        <Route path="/restore" element={<RestorePage />} />
        <Route path="/settings" element={<SettingsPage />} />
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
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
