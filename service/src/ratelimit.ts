/**
 * Sliding-window call counting: at most `max` calls in any window of `perMs`
 * milliseconds, per key. Keeps the times of the calls inside the window only,
 * so memory stays bounded by `max` per active key.
 */
export class RateLimiter {
  private readonly hits = new Map<string, number[]>();
  private sweepAt = 0;

  constructor(private readonly now: () => number = Date.now) {}

  /** Counts the call and tells whether it is allowed; a refused call is not counted. */
  take(
    key: string,
    max: number,
    perMs: number,
  ): { ok: true } | { ok: false; retryAfterMs: number } {
    const now = this.now();
    this.sweep(now);
    const from = now - perMs;
    let times = this.hits.get(key);
    if (!times) {
      times = [];
      this.hits.set(key, times);
    }
    while (times.length > 0 && times[0]! <= from) times.shift();
    if (times.length >= max) {
      return { ok: false, retryAfterMs: Math.max(1, times[0]! + perMs - now) };
    }
    times.push(now);
    return { ok: true };
  }

  private sweep(now: number): void {
    if (now < this.sweepAt) return;
    this.sweepAt = now + 60_000;
    // Windows in the table are at most a minute or so; drop keys idle far longer.
    for (const [key, times] of this.hits) {
      if (times.length === 0 || times[times.length - 1]! < now - 10 * 60_000) this.hits.delete(key);
    }
  }
}
