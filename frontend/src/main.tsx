import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { AppRouter, showsStartScreen } from './AppRouter';
// The pages' shared look comes first, as it did when the pages were in this script, so the one
// stylesheet keeps its order (and the cascade its winners).
import './components/pageLook.css';
import './index.css';

const root = document.getElementById('root')!;
const app = (
  <StrictMode>
    <AppRouter />
  </StrictMode>
);
/** Settles once the main stylesheet, which the built document links after its content, has loaded. */
function mainStylesheetLoaded(): Promise<void> {
  const link = document.querySelector<HTMLLinkElement>('link[data-main-stylesheet]');
  if (!link || link.sheet) return Promise.resolve();
  return new Promise((resolve) => {
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener('error', () => resolve(), { once: true });
  });
}

// The document has drawn the start screen's first state: where the route table shows the start screen,
// the page takes that markup over as it stands (its animations run on), needing nothing but the document's
// own sheet; anywhere else (a reload on a page) it draws afresh once the main stylesheet is there.
if (showsStartScreen(location.pathname)) {
  hydrateRoot(root, app);
} else {
  void mainStylesheetLoaded().then(() => {
    root.replaceChildren();
    createRoot(root).render(app);
  });
}
