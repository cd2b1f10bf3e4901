import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import './pageLook.css';

/** The turning ring shown while a command runs. */
export function Spinner() {
  return <div className="page-spinner" role="progressbar" aria-label="Working" />;
}

interface BusyLayerProps {
  text: string;
  /**
   * "window" covers everything below the title bar (navigation, page, monitor column) and leaves the
   * title bar usable; "page" covers only the page, inside a positioned wrapper the page provides.
   */
  scope: 'window' | 'page';
  /** When given, a click on the layer hides it (the command goes on) and a hint says so. */
  onDismiss?: () => void;
}

// The title bar is 50 px high; the window's corners are rounded by 10 px.
const kWindowScope = 'fixed inset-x-0 bottom-0 top-[50px] z-[50] rounded-b-[10px]';
const kPageScope = 'absolute inset-0 z-[20] rounded-[8px]';
// A page layer spans the whole page, however far it scrolls: its content keeps to the part in view
// (the window less the title bar and the page area's padding).
const kPageContent = 'sticky top-0 h-[min(100%,calc(100vh-74px))]';

/** The dark layer that takes every click while a command runs; nothing scrolls under it. */
export function BusyLayer({ text, scope, onDismiss }: BusyLayerProps) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = ref.current;
    const stop = (event: Event) => event.preventDefault();
    // Registered by hand: a wheel handler must be active (not passive) to stop the scrolling.
    element?.addEventListener('wheel', stop, { passive: false });
    return () => element?.removeEventListener('wheel', stop);
  }, []);
  const layer = (
    <div
      ref={ref}
      data-testid="busy-layer"
      onClick={(event) => {
        event.stopPropagation();
        onDismiss?.();
      }}
      className={`${scope === 'window' ? kWindowScope : kPageScope} bg-black/60 backdrop-blur-[2px]`}
    >
      <div
        className={`${scope === 'window' ? 'h-full' : kPageContent} flex flex-col items-center justify-center gap-[0.75rem]`}
      >
        <Spinner />
        <span data-testid="busy-text" className="text-[12px] text-[#c8c8c8]">
          {text}
        </span>
        {onDismiss && <span className="text-[10px] text-[#3a3a3e]">Click anywhere to dismiss</span>}
      </div>
    </div>
  );
  // Out of the page's own boxes, so that no scrolling or clipping ancestor can hold it in.
  return scope === 'window' ? createPortal(layer, document.body) : layer;
}

/** "Enabling: name..." or "Disabling: name...", the busy text of a switch. */
export function switchingText(wanted: boolean, name: string): string {
  return `${wanted ? 'Enabling' : 'Disabling'}: ${name}...`;
}
