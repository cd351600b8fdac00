// Version order, shared by the client (is it outdated?) and the service (may it connect?).
// Release parts are compared as numbers; a missing or unreadable part counts as 0, so "0.6"
// equals "0.6.0". A pre-release ("0.6.1-rc1") comes before its release; pre-releases compare
// by their dot-separated identifiers, numbers below words. Build metadata ("+b7") is ignored.

interface Parsed {
  release: [number, number, number];
  pre: string[];
}

function parseVersion(version: string): Parsed {
  const text = version.trim().split('+', 1)[0] ?? '';
  const dash = text.indexOf('-');
  const core = dash < 0 ? text : text.slice(0, dash);
  const pre = dash < 0 ? [] : text.slice(dash + 1).split('.');
  const parts = core.split('.');
  const part = (i: number) => {
    const raw = parts[i] ?? '';
    return /^\d+$/.test(raw) ? Number(raw) : 0;
  };
  return { release: [part(0), part(1), part(2)], pre };
}

const sign = (d: number) => (d < 0 ? -1 : d > 0 ? 1 : 0);

function compareIdentifiers(a: string, b: string): number {
  const an = /^\d+$/.test(a);
  const bn = /^\d+$/.test(b);
  if (an && bn) return sign(Number(a) - Number(b));
  if (an !== bn) return an ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Negative when `a` is the older version, positive when it is the newer, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const pa = parseVersion(a);
  const pb = parseVersion(b);
  for (let i = 0; i < 3; i++) {
    const d = pa.release[i]! - pb.release[i]!;
    if (d !== 0) return sign(d);
  }
  if (pa.pre.length === 0 || pb.pre.length === 0) {
    return sign(pb.pre.length - pa.pre.length);
  }
  for (let i = 0; i < Math.min(pa.pre.length, pb.pre.length); i++) {
    const d = compareIdentifiers(pa.pre[i]!, pb.pre[i]!);
    if (d !== 0) return d;
  }
  return sign(pa.pre.length - pb.pre.length);
}

/** Whether a client version is below the service's minimum (no minimum: never). */
export function isOutdated(
  clientVersion: string,
  minClientVersion: string | null | undefined,
): boolean {
  return (
    typeof minClientVersion === 'string' && compareVersions(clientVersion, minClientVersion) < 0
  );
}
