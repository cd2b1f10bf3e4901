import type { NavIconType } from '../layout/NavIcon';

export interface NavItem {
  readonly path: string;
  readonly label: string;
  readonly icon: NavIconType;
}

/** The rows of the navigation bar, in display order. */
export const navItems: readonly NavItem[] = [
  { path: '/optimizer', label: 'Optimizer', icon: 'crosshair' },
  { path: '/network', label: 'Network', icon: 'eye' },
  { path: '/debloater', label: 'Debloater', icon: 'wrench' },
  { path: '/games', label: 'Games', icon: 'dots' },
  { path: '/presets', label: 'Config', icon: 'sliders' },
  { path: '/settings', label: 'Settings', icon: 'gear' },
  { path: '/restore', label: 'Restore', icon: 'restore' },
];
