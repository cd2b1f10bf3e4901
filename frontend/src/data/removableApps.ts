export interface RemovableApp {
  /** The id the back end maps to a Store package. */
  readonly id: string;
  readonly name: string;
  /** Preselected when the page is shown. */
  readonly selected: boolean;
}

export const removableApps: readonly RemovableApp[] = [
  { id: 'cortana', name: 'Cortana', selected: false },
  { id: 'xbox', name: 'Xbox Game Bar', selected: true },
  { id: 'onedrive', name: 'OneDrive', selected: false },
  { id: 'teams', name: 'Microsoft Teams', selected: false },
  { id: 'skype', name: 'Skype', selected: false },
  { id: 'news', name: 'Microsoft News', selected: true },
  { id: 'weather', name: 'Weather App', selected: false },
  { id: 'maps', name: 'Windows Maps', selected: true },
  { id: 'people', name: 'People App', selected: false },
  { id: 'feedback', name: 'Feedback Hub', selected: true },
  { id: 'tips', name: 'Tips', selected: false },
  { id: 'solitaire', name: 'Microsoft Solitaire', selected: false },
  { id: '3dviewer', name: '3D Viewer', selected: true },
  { id: 'mixedreality', name: 'Mixed Reality Portal', selected: false },
  { id: 'yourphone', name: 'Your Phone', selected: false },
];
