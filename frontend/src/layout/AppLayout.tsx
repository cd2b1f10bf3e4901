import { Suspense, useLayoutEffect, useRef, useState } from 'react';
import { Outlet, useLocation, useOutletContext } from 'react-router-dom';
import { AmbientBackground } from './AmbientBackground';
import { createDragHandlers, dragRegion } from './dragRegion';
import { LivePanel } from './monitor/LivePanel';
import { NavBar } from './NavBar';
import { PageBoundary } from './PageBoundary';
import { TitleBar } from './TitleBar';

/** What the layout hands to the routed page. */
export interface LayoutContext {
  searchQuery: string;
}

export function useLayoutContext(): LayoutContext {
  return useOutletContext<LayoutContext>();
}

/** The frame of every page: title bar, navigation, the routed page and the live monitor column. */
export function AppLayout() {
  const [searchQuery, setSearchQuery] = useState('');
  const [drag] = useState(createDragHandlers);
  const context: LayoutContext = { searchQuery };
  const { pathname } = useLocation();
  const pageArea = useRef<HTMLElement>(null);
  // One area scrolls every page: a page opens at its top, not where the page before was left.
  useLayoutEffect(() => {
    if (pageArea.current) pageArea.current.scrollTop = 0;
  }, [pathname]);
  return (
    <div
      {...dragRegion}
      data-testid="app-layout"
      onMouseDown={drag.onMouseDown}
      onMouseMove={drag.onMouseMove}
      onMouseUp={drag.onMouseUp}
      className="relative flex h-full w-full flex-col overflow-hidden rounded-[10px] bg-[#0e0f11]"
    >
      <AmbientBackground />
      <TitleBar searchQuery={searchQuery} onSearchChange={setSearchQuery} />
      <div className="relative z-[1] flex min-h-0 flex-1 overflow-hidden">
        <NavBar />
        <main ref={pageArea} data-testid="page-area" className="h-full min-w-0 flex-1 overflow-y-auto overflow-x-hidden p-[0.75rem]">
          {/* A page whose code has not arrived yet leaves the area empty; a change of page keeps the
              page shown until the next one is ready. */}
          <PageBoundary path={pathname}>
            <Suspense fallback={null}>
              <Outlet context={context} />
            </Suspense>
          </PageBoundary>
        </main>
        <aside
          data-testid="monitor-column"
          className="flex h-full w-[250px] min-w-[250px] flex-col overflow-y-auto overflow-x-hidden border-l border-[#1a1a1e]/40 bg-[#0a0a0c]/70 p-[0.5rem]"
        >
          <LivePanel />
        </aside>
      </div>
    </div>
  );
}
