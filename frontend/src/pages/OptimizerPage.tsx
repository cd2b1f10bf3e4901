import { PlaceholderPage } from './PlaceholderPage';

export function OptimizerPage() {
  return <PlaceholderPage testId="page-optimizer" title="Optimizer" />;
}
