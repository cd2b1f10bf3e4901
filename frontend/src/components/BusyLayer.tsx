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

/**
 * What a window-wide layer covers, found from a point inside the page: the highest box of the app that
 * does not hold the window's title bar (the layout's `header`, which stays above the layer and usable).
 */
function coveredBox(inside: HTMLElement): HTMLElement {
  let box = inside;
  for (let parent = box.parentElement; parent && parent !== document.body; parent = box.parentElement) {
    if (Array.from(parent.children).some((child) => child !== box && child.tagName === 'HEADER')) break;
    box = parent;
  }
  return box;
}

// How many layers hold a box inert, so that the first layer to go does not free it for the others.
const inertHolds = new WeakMap<HTMLElement, number>();

/** Makes the box inert (no clicks, no focus, no keys) until the returned function is called. */
function holdInert(box: HTMLElement): () => void {
  const holds = inertHolds.get(box) ?? 0;
  inertHolds.set(box, holds + 1);
  if (holds === 0) {
    box.setAttribute('inert', '');
    // A control that had the focus keeps it in some engines; Enter would still press it.
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && box.contains(focused)) focused.blur();
  }
  return () => {
    const left = (inertHolds.get(box) ?? 1) - 1;
    inertHolds.set(box, left);
    if (left === 0) box.removeAttribute('inert');
  };
}

/**
 * The dark layer that takes every click while a command runs; nothing scrolls under it. A window-wide
 * layer also makes what it covers inert, so that neither Tab nor Enter reaches the navigation under it.
 */
export function BusyLayer({ text, scope, onDismiss }: BusyLayerProps) {
  const ref = useRef<HTMLDivElement>(null);
  const anchor = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (scope !== 'window' || !anchor.current) return undefined;
    return holdInert(coveredBox(anchor.current));
  }, [scope]);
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
  if (scope === 'page') return layer;
  // Out of the page's own boxes, so that no scrolling or clipping ancestor can hold it in; the anchor
  // stays where the page put the layer and tells what it covers.
  return (
    <>
      <span ref={anchor} hidden />
      {createPortal(layer, document.body)}
    </>
  );
}

/** "Enabling: name..." or "Disabling: name...", the busy text of a switch. */
export function switchingText(wanted: boolean, name: string): string {
  return `${wanted ? 'Enabling' : 'Disabling'}: ${name}...`;
}
