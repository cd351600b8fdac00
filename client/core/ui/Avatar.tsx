import { resolveAssetUrl } from '../api/index.ts';
import { useSession } from '../session/index.ts';

// The first character of a word, not its first code unit: half of an emoji shows as a box.
const first = (word: string | undefined) => (word === undefined ? '' : (Array.from(word)[0] ?? ''));

function initials(name: string): string {
  const parts = name.trim().split(/\s+/).filter(Boolean);
  return (first(parts[0]) + (parts.length > 1 ? first(parts.at(-1)) : '')).toUpperCase() || '?';
}

export function Avatar({
  name,
  url,
  size = 28,
}: {
  name: string;
  url: string | null;
  size?: number;
}) {
  const server = useSession((s) => s.server);
  const resolved = url ? resolveAssetUrl(server, url) : null;
  // An address that would load nothing shows the initials instead.
  const src = resolved === 'about:blank' ? null : resolved;
  return (
    <span
      className="avatar"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.4) }}
      aria-hidden="true"
    >
      {src ? <img src={src} alt="" width={size} height={size} /> : initials(name)}
    </span>
  );
}
