interface StatTileProps {
  label: string;
  value: string;
}

export function StatTile({ label, value }: StatTileProps) {
  return (
    <div
      data-testid={`stat-tile-${label.toLowerCase()}`}
      className="flex flex-col gap-[0.125rem] rounded-[4px] border border-[#1a1a1e]/40 bg-[#0d0d0f]/50 px-[0.5rem] py-[0.375rem]"
    >
      <span className="text-[7px] font-semibold uppercase tracking-[0.05em] text-[#3a3a3e]">{label}</span>
      <span className="text-[12px] font-bold tabular-nums text-[#c8c8c8]">{value}</span>
    </div>
  );
}
