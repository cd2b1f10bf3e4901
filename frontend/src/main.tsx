import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRouter } from './AppRouter';
// The pages' shared look comes first, as it did when the pages were in this script, so the one
// stylesheet keeps its order (and the cascade its winners).
import './components/pageLook.css';
import './index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRouter />
  </StrictMode>,
);
