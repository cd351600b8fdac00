import { useState } from 'react';

/** A thumbnail that leaves its place empty when the image does not load. */
export function Thumb({ src, className }: { src: string | null; className: string }) {
  const [broken, setBroken] = useState<string | null>(null);
  if (src === null || broken === src) return null;
  return <img className={className} src={src} alt="" onError={() => setBroken(src)} />;
}
