interface CheckBoxProps {
  checked: boolean;
  /** 18 px on the Optimizer and game rows, 20 px elsewhere. */
  size?: 18 | 20;
  /** 4 px everywhere except the game rows' 3 px. */
  radius?: 3 | 4;
  /** The last change of this row failed: an unticked box gets a red border. */
  failed?: boolean;
}

/** The square tick box at the right of a row; the row itself is the switch and takes the click. */
export function CheckBox({ checked, size = 20, radius = 4, failed = false }: CheckBoxProps) {
  const look = checked
    ? 'accent-bg'
    : failed
      ? 'border-2 border-[#ef4444] bg-[#1d1e22]'
      : 'border border-[#3a3a3e] bg-[#1d1e22]';
  return (
    <span
      aria-hidden="true"
      data-checked={checked}
      data-failed={failed && !checked ? '' : undefined}
      style={{ width: size, height: size, minWidth: size, borderRadius: radius }}
      className={`flex items-center justify-center transition-colors ${look}`}
    >
      {checked && (
        <svg width={size - 6} height={size - 6} viewBox="0 0 12 12" fill="none" aria-hidden="true">
          <path d="M2.5 6.2l2.3 2.3 4.7-4.9" stroke="#fff" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      )}
    </span>
  );
}
