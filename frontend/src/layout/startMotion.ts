import { useEffect, useState } from 'react';

/** framer-motion's `motion`, which animates the start screen. */
export type Motion = (typeof import('framer-motion'))['motion'];

let motion: Motion | null = null;
let loading: Promise<Motion | null> | null = null;

/**
 * Fetches the animation library, once. It is a third of the page's code, and the start screen's
 * first frame does without it: everything it animates starts out still (hidden, or at its first
 * keyframe), so the screen draws that frame first and the library arrives a few frames later.
 */
export function loadMotion(): Promise<Motion | null> {
  return (loading ??= import('framer-motion').then(
    (module) => (motion = module.motion),
    (error: unknown) => {
      // A chunk of the executable that does not load is a broken build: the screen stays still.
      console.error('[start] the animations could not be loaded:', error);
      return null;
    },
  ));
}

/** `motion` once it is here, else null; asks for it right after the first render. */
export function useMotion(): Motion | null {
  const [loaded, setLoaded] = useState<Motion | null>(() => motion);
  useEffect(() => {
    if (loaded) return;
    let shown = true;
    void loadMotion().then((m) => {
      if (shown && m) setLoaded(() => m);
    });
    return () => {
      shown = false;
    };
  }, [loaded]);
  return loaded;
}
