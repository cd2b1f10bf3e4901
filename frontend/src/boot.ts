// The document draws the start screen's first state by itself (index.html with public/start.css). The web
// view shows a new document's first frame only once it counts as visually non-empty, which for this small
// screen means: parsed, with no stylesheet or font still loading, or else at the load event. So the document
// runs nothing heavy before that frame: this script, the only one it runs, brings in the page's script and
// its main stylesheet once the frame is on screen. Both are fetched meanwhile: the script by a module
// preload, the sheet under a media query that holds no frame up (the built document marks it).

// A window that is not shown gets no animation frames; the page starts after this at the latest.
const kLatestStartMs = 250;

function afterFirstFrame(run: () => void): void {
  let started = false;
  const once = () => {
    if (started) return;
    started = true;
    run();
  };
  // The frame is painted after its animation-frame callbacks: the task queued from one runs after it.
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, kLatestStartMs);
}

afterFirstFrame(() => {
  const sheet = document.querySelector<HTMLLinkElement>('link[data-main-stylesheet]');
  if (sheet) sheet.media = 'all';
  import('./main').catch((reason: unknown) => console.error('[boot] the page failed to load:', reason));
});

// A module of its own, though it exports nothing.
export {};
