import type { CSSProperties } from 'react';

/** Grey bars standing in for a screen that is still loading. */
export function Placeholder({ label, bars = 3, style }: { label?: string; bars?: number; style?: CSSProperties }) {
  return (
    <div className="placeholder" role="status" aria-busy="true" aria-label={label} style={style}>
      {Array.from({ length: bars }, (_, i) => (
        <span key={i} className="placeholder-bar" style={{ width: `${[72, 94, 58, 86, 66][i % 5]}%` }} />
      ))}
    </div>
  );
}

/** A plain grey block (stage details). */
export function PlaceholderBlock({ style }: { style?: CSSProperties }) {
  return <div className="placeholder-block" aria-busy="true" style={style} />;
}
