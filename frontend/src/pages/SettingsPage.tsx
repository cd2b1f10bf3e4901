import { PlaceholderPage } from './PlaceholderPage';

export function SettingsPage() {
  return <PlaceholderPage testId="page-settings" title="Settings" />;
}
