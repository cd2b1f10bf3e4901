import { PlaceholderPage } from './PlaceholderPage';

export function GamesPage() {
  return <PlaceholderPage testId="page-games" title="Games" />;
}
