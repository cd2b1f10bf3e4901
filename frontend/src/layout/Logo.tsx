import logoUrl from '../assets/brimwell_logo.png';

interface LogoProps {
  width?: number;
  height?: number;
  className?: string;
}

export function Logo({ width = 44, height = 44, className = '' }: LogoProps) {
  return (
    <img
      src={logoUrl}
      alt=""
      width={width}
      height={height}
      draggable={false}
      className={`object-contain ${className}`}
      style={{ width, height }}
    />
  );
}
