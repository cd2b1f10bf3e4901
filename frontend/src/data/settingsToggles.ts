export interface SettingsToggle {
  readonly id: string;
  readonly name: string;
  /** The tick the page starts from each time it is shown. */
  readonly enabled: boolean;
}

/** Only "startup" acts (it sends the real tweak of the same id); the others are ticks of their own. */
export const settingsToggles: readonly SettingsToggle[] = [
  { id: 'startup', name: 'Start with Windows', enabled: false },
  { id: 'tray', name: 'Minimize to tray', enabled: true },
  { id: 'autopreset', name: 'Auto-apply last preset on launch', enabled: false },
  { id: 'restore', name: 'Create restore point before changes', enabled: true },
  { id: 'notifications', name: 'Show notifications', enabled: true },
  { id: 'telemetry', name: 'Send anonymous usage data', enabled: false },
  { id: 'updates', name: 'Check for updates automatically', enabled: true },
];
