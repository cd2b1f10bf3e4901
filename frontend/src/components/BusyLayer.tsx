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
  /** When given, a click on the layer or Escape hides it (the command goes on) and a hint says so. */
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

interface InertHold {
  /** How many layers hold the box inert, so that the first layer to go does not free it for the others. */
  layers: number;
  /** What had the focus when the first layer came: usually the control that started the command. */
  focused: HTMLElement | null;
  /** Whether that focus showed its keyboard cue, which it shows again when it comes back. */
  cued: boolean;
}

const inertHolds = new WeakMap<HTMLElement, InertHold>();

/** Newer than the DOM types here: whether the focus shows its keyboard cue (true) or not (false). */
interface CueFocusOptions extends FocusOptions {
  focusVisible?: boolean;
}

/**
 * Makes the box inert (no clicks, no focus, no keys) until the returned function is called; then the
 * focus goes back to where it was, if that control is still there and nothing else has taken the focus
 * meanwhile (the search box, say), so that the next Tab goes on from it rather than from the title bar.
 */
function holdInert(box: HTMLElement): () => void {
  const hold = inertHolds.get(box) ?? { layers: 0, focused: null, cued: false };
  inertHolds.set(box, hold);
  if (hold.layers++ === 0) {
    const focused = document.activeElement;
    hold.focused = focused instanceof HTMLElement && box.contains(focused) ? focused : null;
    hold.cued = hold.focused?.matches(':focus-visible') ?? false;
    box.setAttribute('inert', '');
    // A control that had the focus keeps it in some engines; Enter would still press it.
    hold.focused?.blur();
  }
  return () => {
    if (--hold.layers > 0) return;
    box.removeAttribute('inert');
    const back = hold.focused;
    hold.focused = null;
    const now = document.activeElement;
    const options: CueFocusOptions = { focusVisible: hold.cued };
    if (back?.isConnected && !back.closest('[inert]') && (now === null || now === document.body)) back.focus(options);
  };
}

/**
 * The dark layer that takes every click while a command runs; nothing scrolls under it. A window-wide
 * layer also makes what it covers inert, so that neither Tab nor Enter reaches the navigation under it.
 */
export function BusyLayer({ text, scope, onDismiss }: BusyLayerProps) {
  const ref = useRef<HTMLDivElement>(null);
  const anchor = useRef<HTMLSpanElement>(null);
  const dismiss = useRef(onDismiss);
  useEffect(() => {
    dismiss.current = onDismiss;
  });
  const dismissible = onDismiss !== undefined;
  useEffect(() => {
    if (!dismissible) return undefined;
    // The layer holds no focus (what it covers is inert), so the key is heard wherever it lands.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      dismiss.current?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [dismissible]);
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
