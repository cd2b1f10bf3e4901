import { PlaceholderPage } from './PlaceholderPage';

export function RestorePage() {
  return <PlaceholderPage testId="page-restore" title="Restore" />;
}
