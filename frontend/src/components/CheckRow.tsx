import type { KeyboardEvent, ReactNode } from 'react';
import { CheckBox } from './CheckBox';

interface CheckRowProps {
  name: string;
  checked: boolean;
  onToggle: () => void;
  /** 34 px on the Optimizer, 32 px in a game's panel, 36 px elsewhere. */
  height?: 32 | 34 | 36;
  /** 12 px on the Optimizer and game rows, 13 px elsewhere. */
  textSize?: 12 | 13;
  /** A second line under the name. */
  description?: string;
  /** What follows the name on its line (the restart mark, the information icon). */
  extras?: ReactNode;
  failed?: boolean;
  boxSize?: 18 | 20;
  boxRadius?: 3 | 4;
  testId?: string;
  className?: string;
}

/**
 * A row that is clickable as a whole: its name on the left, its tick box on the right. It is one switch
 * for the keyboard too: a tab stop of its own, and Space or Enter on it does what a click does.
 */
export function CheckRow({
  name,
  checked,
  onToggle,
  height = 36,
  textSize = 13,
  description,
  extras,
  failed = false,
  boxSize = 20,
  boxRadius = 4,
  testId,
  className = '',
}: CheckRowProps) {
  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    // A key on a control inside the row (the information icon) is that control's own.
    if (event.target !== event.currentTarget || (event.key !== ' ' && event.key !== 'Enter')) return;
    // Space would scroll the page area as well.
    event.preventDefault();
    if (!event.repeat) onToggle();
  }
  return (
    <div
      data-testid={testId}
      role="switch"
      aria-checked={checked}
      tabIndex={0}
      onClick={onToggle}
      onKeyDown={onKeyDown}
      style={{ height, minHeight: height }}
      className={`hover-accent flex cursor-pointer items-center gap-[0.5rem] px-[0.75rem] transition-colors ${
        failed ? 'page-row-failed' : ''
      } ${className}`}
    >
      <div className="flex min-w-0 flex-1 flex-col justify-center">
        <div className="flex min-w-0 items-center gap-[0.375rem]">
          <span style={{ fontSize: textSize }} className="truncate text-[#c8c8c8]">
            {name}
          </span>
          {extras}
        </div>
        {description !== undefined && <span className="truncate text-[9px] text-[#535659]">{description}</span>}
      </div>
      <CheckBox checked={checked} size={boxSize} radius={boxRadius} failed={failed} />
    </div>
  );
}
