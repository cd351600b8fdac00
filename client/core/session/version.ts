/**
 * Compares two versions by their first three dot-separated parts as numbers
 * (a missing or unreadable part counts as 0). Negative when `a` is older.
 */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) => {
    const split = v.trim().split('.');
    return [0, 1, 2].map((i) => {
      const n = Number(split[i] ?? '0');
      return Number.isFinite(n) ? n : 0;
    });
  };
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

/** Whether this client is below the service's minimum (no minimum: never). */
export function isOutdated(clientVersion: string, minClientVersion: string | null | undefined): boolean {
  return typeof minClientVersion === 'string' && compareVersions(clientVersion, minClientVersion) < 0;
}
