import { Component, type ErrorInfo, type ReactNode } from 'react';

interface PageBoundaryProps {
  /** The routed path: a page shown after a failed one starts clean. */
  path: string;
  children: ReactNode;
}

interface PageBoundaryState {
  failed: boolean;
}

/**
 * Holds a page that failed (its code could not be loaded, or it threw while drawing) inside the page
 * area, so that the title bar, the navigation and the monitor column stay and another page can be
 * opened.
 */
export class PageBoundary extends Component<PageBoundaryProps, PageBoundaryState> {
  state: PageBoundaryState = { failed: false };

  static getDerivedStateFromError(): PageBoundaryState {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[pages] the page could not be shown:', error, info.componentStack);
  }

  componentDidUpdate(previous: PageBoundaryProps): void {
    // Before the frame is painted, so the message never stands over the next page.
    if (this.state.failed && previous.path !== this.props.path) this.setState({ failed: false });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <p data-testid="page-error" role="alert" className="px-[0.75rem] py-[0.5rem] text-[11px] text-[#535659]">
        This page could not be shown.
      </p>
    );
  }
}
