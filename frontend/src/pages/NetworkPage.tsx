import { PlaceholderPage } from './PlaceholderPage';

export function NetworkPage() {
  return <PlaceholderPage testId="page-network" title="Network" />;
}
