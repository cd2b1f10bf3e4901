import type { ReactNode } from 'react';
import './pageLook.css';

/** The small bordered buttons of a panel's rows and forms (colours added by each use). */
export const kSmallButton = 'rounded-[0.25rem] border px-[0.5rem] py-[2px] text-[10px]';

interface PanelProps {
  children: ReactNode;
  className?: string;
  testId?: string;
}

/** The translucent box every page holds its rows in. No backdrop blur: what lies behind it is faint and
 *  smooth, so a blur of it looks the same, and the software painter would redo it on every ambient step. */
export function Panel({ children, className = '', testId }: PanelProps) {
  return (
    <section
      data-testid={testId}
      className={`rounded-[6px] border border-[#1a1a1e]/40 bg-[#0d0d0f]/50 ${className}`}
    >
      {children}
    </section>
  );
}

/** The heading on a panel's first line (12 px bold upper case, grey). */
export function PanelHeader({ children, className = '' }: { children: ReactNode; className?: string }) {
  return <h2 className={`text-[12px] font-bold uppercase text-[#888888] ${className}`}>{children}</h2>;
}

/** The heading above an Optimizer group: its name in the dark accent, then a faint accent line. */
export function GroupHeader({ children }: { children: ReactNode }) {
  return (
    <div className="mb-[0.375rem] flex items-center gap-[0.5rem]">
      <h2 className="accent-text-dark whitespace-nowrap text-[11px] font-semibold uppercase">{children}</h2>
      <div className="accent-bg h-px flex-1 opacity-20" />
    </div>
  );
}
