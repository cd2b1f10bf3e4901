import { PlaceholderPage } from './PlaceholderPage';

export function DebloaterPage() {
  return <PlaceholderPage testId="page-debloater" title="Debloater" />;
}
