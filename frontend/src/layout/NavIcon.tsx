export type NavIconType = 'crosshair' | 'eye' | 'wrench' | 'dots' | 'gear' | 'restore' | 'sliders';

interface NavIconProps {
  /** Any other text draws nothing. */
  type: string;
  active?: boolean;
  size?: number;
}

const kCog =
  'M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 0 1-4 0v-.09a1.65 1.65 0 0 0-1.08-1.51 1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06a1.65 1.65 0 0 0 .33-1.82 1.65 1.65 0 0 0-1.51-1H3a2 2 0 0 1 0-4h.09a1.65 1.65 0 0 0 1.51-1.08 1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06a1.65 1.65 0 0 0 1.82.33H9a1.65 1.65 0 0 0 1-1.51V3a2 2 0 0 1 4 0v.09a1.65 1.65 0 0 0 1.08 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06a1.65 1.65 0 0 0-.33 1.82V9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 0 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1.08z';

const kWrench =
  'M14.7 6.3a1 1 0 0 0 0 1.4l1.6 1.6a1 1 0 0 0 1.4 0l3.77-3.77a6 6 0 0 1-7.94 7.94L6.73 20.2a2 2 0 0 1-2.83 0l-.1-.1a2 2 0 0 1 0-2.83l6.73-6.73A6 6 0 0 1 18.47 2.53l-3.77 3.77z';

const kSliderLines: readonly (readonly [number, number, number, number])[] = [
  [4, 21, 4, 14],
  [4, 10, 4, 3],
  [12, 21, 12, 12],
  [12, 8, 12, 3],
  [20, 21, 20, 16],
  [20, 12, 20, 3],
  [1, 14, 7, 14],
  [9, 8, 15, 8],
  [17, 16, 23, 16],
];

function shapes(type: string) {
  switch (type) {
    case 'crosshair':
      return <polygon points="13 2 3 14 12 14 11 22 21 10 12 10 13 2" />;
    case 'eye':
      return (
        <>
          <path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z" />
          <circle cx="12" cy="12" r="3" />
        </>
      );
    case 'wrench':
      return <path d={kWrench} />;
    case 'dots':
      return (
        <>
          <circle cx="12" cy="5" r="2" />
          <circle cx="12" cy="12" r="2" />
          <circle cx="12" cy="19" r="2" />
        </>
      );
    case 'gear':
      return (
        <>
          <circle cx="12" cy="12" r="3" />
          <path d={kCog} />
        </>
      );
    case 'restore':
      return (
        <>
          <polyline points="1 4 1 10 7 10" />
          <path d="M3.51 15a9 9 0 1 0 2.13-9.36L1 10" />
        </>
      );
    case 'sliders':
      return kSliderLines.map(([x1, y1, x2, y2]) => (
        <line key={`${x1}-${y1}-${x2}-${y2}`} x1={x1} y1={y1} x2={x2} y2={y2} />
      ));
    default:
      return null;
  }
}

export function NavIcon({ type, active = false, size = 22 }: NavIconProps) {
  const colour = active ? 'var(--accent, #6b7280)' : '#535659';
  const filled = type === 'dots';
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? colour : 'none'}
      stroke={filled ? 'none' : colour}
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-icon={type}
    >
      {shapes(type)}
    </svg>
  );
}
