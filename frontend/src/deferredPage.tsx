import type { ComponentType } from 'react';

/** A page whose code is a chunk of its own, fetched after the start screen has drawn. */
export interface DeferredPage {
  /** The page itself once its code is here; until then it suspends, so the route change waits. */
  Page: ComponentType;
  /** Fetches the page's code, once however often it is called; settles when the page can be shown. */
  load: () => Promise<void>;
}

/**
 * Unlike React.lazy, a page whose code has arrived renders at once, in the same pass, with no
 * fallback in between: the pages are fetched long before the start screen leaves for the first one.
 */
export function deferredPage(importPage: () => Promise<ComponentType>): DeferredPage {
  let component: ComponentType | null = null;
  let failure: { error: unknown } | null = null;
  let loading: Promise<void> | null = null;
  const load = () =>
    (loading ??= importPage().then(
      (loaded) => {
        component = loaded;
      },
      (error: unknown) => {
        // The chunks are part of the executable, so this is a broken build: it is shown, not retried.
        console.error('[pages] a page could not be loaded:', error);
        failure = { error };
      },
    ));
  function Page() {
    if (component) {
      const Loaded = component;
      return <Loaded />;
    }
    if (failure) throw failure.error;
    throw load();
  }
  return { Page, load };
}
