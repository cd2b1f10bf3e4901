import type { MouseEvent } from 'react';
import { hostWindow } from '../bridge';

/** Marks an element as a drag region: a press on the element itself moves the window. */
export const dragRegion = { 'data-drag-region': '' } as const;

const ignore = () => {};

/**
 * Handles every press inside the layout. Only a left press whose target is itself a marked element
 * acts: a single press starts moving the window, a double press toggles maximized. Presses on
 * unmarked children (fields, buttons, pictures, icons) do nothing here.
 */
export function handleDragPress(event: MouseEvent<Element>): void {
  if (event.button !== 0) return;
  const target = event.target;
  if (!(target instanceof Element) || !target.hasAttribute('data-drag-region')) return;
  if (event.detail === 2) hostWindow.toggleMaximize().catch(ignore);
  else hostWindow.startDragging().catch(ignore);
}
