import type { MouseEvent } from 'react';
import { hostWindow } from '../bridge';

/** Marks an element as a drag region: a press on the element itself moves the window. */
export const dragRegion = { 'data-drag-region': '' } as const;

/** How far the pointer travels with the button held before the window starts to move. */
export const kDragThresholdPx = 3;

const ignore = () => {};

export interface DragHandlers {
  onMouseDown: (event: MouseEvent<Element>) => void;
  onMouseMove: (event: MouseEvent<Element>) => void;
  onMouseUp: () => void;
}

/**
 * The handlers for every press inside the layout. Only a left press whose target is itself a marked
 * element acts: a double press (every second press of a run of quick presses, as a native title bar
 * counts them) toggles maximized; any other press starts moving the window once the
 * pointer has travelled a few pixels with the button held. Moving on the press itself would take the
 * pointer from the page, so the second press of a double press would never arrive. Presses on unmarked
 * children (fields, buttons, pictures, icons) do nothing here.
 */
export function createDragHandlers(): DragHandlers {
  let pressedAt: { x: number; y: number } | null = null;
  return {
    onMouseDown(event) {
      pressedAt = null;
      if (event.button !== 0) return;
      const target = event.target;
      if (!(target instanceof Element) || !target.hasAttribute('data-drag-region')) return;
      // A second double press soon after the first, at the same place in the window, reaches the page
      // as the third and fourth press of one run: every second press of a run is a double press.
      if (event.detail >= 2 && event.detail % 2 === 0) hostWindow.toggleMaximize().catch(ignore);
      else pressedAt = { x: event.screenX, y: event.screenY };
    },
    onMouseMove(event) {
      if (!pressedAt) return;
      if ((event.buttons & 1) === 0) {
        pressedAt = null;
        return;
      }
      const travelled = Math.hypot(event.screenX - pressedAt.x, event.screenY - pressedAt.y);
      if (travelled < kDragThresholdPx) return;
      pressedAt = null;
      hostWindow.startDragging().catch(ignore);
    },
    onMouseUp() {
      pressedAt = null;
    },
  };
}
