import { PlaceholderPage } from './PlaceholderPage';

export function ConfigPage() {
  return <PlaceholderPage testId="page-presets" title="Config" />;
}
