/** Decorative layer behind the layout; it takes no pointer input. */
export function AmbientBackground() {
  return (
    <div
      aria-hidden="true"
      data-testid="ambient-background"
      className="pointer-events-none absolute inset-0 z-0 overflow-hidden"
    >
      <div className="ambient-line ambient-line-1" />
      <div className="ambient-line ambient-line-2" />
      <div className="ambient-line ambient-line-3" />
      <div className="ambient-orb ambient-orb-1" />
      <div className="ambient-orb ambient-orb-2" />
      <div className="ambient-orb ambient-orb-3" />
      <div className="ambient-mesh" />
      <div className="ambient-grid" />
      <div className="ambient-gradient-shift" />
    </div>
  );
}
