import { hostWindow } from '../bridge';
import { dragRegion } from './dragRegion';
import { Logo } from './Logo';

interface TitleBarProps {
  searchQuery: string;
  onSearchChange: (text: string) => void;
}

// The host may refuse or fail either request; the title bar shows nothing of it.
const ignore = () => {};

const windowButton =
  'flex h-[26px] w-[26px] items-center justify-center rounded-[0.25rem] text-[#535659] transition-colors hover:text-white';

export function TitleBar({ searchQuery, onSearchChange }: TitleBarProps) {
  return (
    <header
      {...dragRegion}
      data-testid="title-bar"
      className="relative z-[2] flex h-[50px] min-h-[50px] shrink-0 select-none items-center border-b border-[#1a1a1e]/50 bg-[#0e0f11]/80 px-[1rem]"
    >
      <div {...dragRegion} data-testid="title-logo" className="flex items-center">
        <Logo width={40} height={40} />
      </div>
      <div {...dragRegion} data-testid="title-center" className="flex flex-1 items-center justify-center">
        <div className="relative">
          <input
            type="text"
            value={searchQuery}
            onChange={(event) => onSearchChange(event.target.value)}
            placeholder="search tweaks..."
            aria-label="Search tweaks"
            data-testid="search-input"
            className="h-[28px] w-[180px] rounded-[0.25rem] border border-[#1a1a1e]/50 bg-transparent pl-[0.75rem] pr-[2rem] text-[11px] text-white placeholder-[#3a3a3e] focus:border-[#3a3a3e]"
          />
          <svg
            width="13"
            height="13"
            viewBox="0 0 24 24"
            fill="none"
            stroke="#3a3a3e"
            strokeWidth="2"
            aria-hidden="true"
            className="pointer-events-none absolute right-[0.5rem] top-1/2 -translate-y-1/2"
          >
            <circle cx="11" cy="11" r="8" />
            <line x1="21" y1="21" x2="16.65" y2="16.65" />
          </svg>
        </div>
      </div>
      <div className="flex items-center gap-[0.25rem]">
        <button
          type="button"
          aria-label="Minimize"
          data-testid="window-minimize"
          className={windowButton}
          onClick={() => hostWindow.minimize().catch(ignore)}
        >
          <svg width="11" height="11" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1.5">
            <line x1="2" y1="6" x2="10" y2="6" />
          </svg>
        </button>
        <button
          type="button"
          aria-label="Close"
          data-testid="window-close"
          className={windowButton}
          onClick={() => hostWindow.close().catch(ignore)}
        >
          <svg
            width="11"
            height="11"
            viewBox="0 0 12 12"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.5"
            strokeLinecap="round"
          >
            <line x1="2" y1="2" x2="10" y2="10" />
            <line x1="10" y1="2" x2="2" y2="10" />
          </svg>
        </button>
      </div>
    </header>
  );
}
