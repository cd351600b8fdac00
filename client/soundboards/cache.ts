// Decoded sounds by address, least recently used first, within a byte budget.
// Loads of one address are shared; a failure is remembered so that warming
// does not keep hammering a broken address.

/** The part of a decoded sound the cache and the player read. */
export interface DecodedSound {
  readonly length: number;
  readonly numberOfChannels: number;
  readonly duration: number;
}

export const CACHE_BUDGET_BYTES = 96 * 1_048_576;
/** Warming stops taking addresses once this share of the budget is used. */
const WARM_SHARE = 0.75;
const WARM_WORKERS = 2;
/** Warming leaves an address alone this long after it failed. */
export const WARM_RETRY_AFTER_MS = 60_000;

export const soundBytes = (s: DecodedSound): number => s.length * s.numberOfChannels * 4;

export interface SoundCacheDeps<S extends DecodedSound> {
  load(url: string): Promise<S>;
  now(): number;
  budget?: number;
}

export class SoundCache<S extends DecodedSound = DecodedSound> {
  // A Map keeps insertion order: the first entry is the least recently used.
  private readonly entries = new Map<string, S>();
  private readonly loading = new Map<string, Promise<S>>();
  private readonly failedAt = new Map<string, number>();
  private total = 0;
  private generation = 0;
  private readonly budget: number;

  constructor(private readonly deps: SoundCacheDeps<S>) {
    this.budget = deps.budget ?? CACHE_BUDGET_BYTES;
  }

  get(url: string): Promise<S> {
    const hit = this.entries.get(url);
    if (hit) {
      this.entries.delete(url);
      this.entries.set(url, hit);
      return Promise.resolve(hit);
    }
    const pending = this.loading.get(url);
    if (pending) return pending;
    const generation = this.generation;
    let started: Promise<S>;
    try {
      started = this.deps.load(url);
    } catch (error) {
      started = Promise.reject(error);
    }
    const load = started.then(
      (sound) => {
        if (generation === this.generation) {
          this.loading.delete(url);
          this.failedAt.delete(url);
          this.store(url, sound);
        }
        return sound;
      },
      (error: unknown) => {
        if (generation === this.generation) {
          this.loading.delete(url);
          this.failedAt.set(url, this.deps.now());
        }
        throw error;
      },
    );
    this.loading.set(url, load);
    return load;
  }

  peek(url: string): S | null {
    return this.entries.get(url) ?? null;
  }

  /** Loads the addresses ahead, two at a time, while the cache is under 75 % of its budget. */
  warm(urls: readonly string[]): () => void {
    const queue = [...new Set(urls)];
    let next = 0;
    let cancelled = false;
    const skip = (url: string) => {
      if (this.entries.has(url) || this.loading.has(url)) return true;
      const failed = this.failedAt.get(url);
      return failed !== undefined && this.deps.now() - failed < WARM_RETRY_AFTER_MS;
    };
    const worker = async () => {
      while (!cancelled && this.total < this.budget * WARM_SHARE && next < queue.length) {
        const url = queue[next++] as string;
        if (skip(url)) continue;
        await this.get(url).catch(() => {});
      }
    };
    for (let i = 0; i < WARM_WORKERS; i++) void worker();
    return () => {
      cancelled = true;
    };
  }

  delete(url: string): void {
    const old = this.entries.get(url);
    if (old) this.total -= soundBytes(old);
    this.entries.delete(url);
  }

  clear(): void {
    this.generation++;
    this.entries.clear();
    this.loading.clear();
    this.failedAt.clear();
    this.total = 0;
  }

  bytes(): number {
    return this.total;
  }

  private store(url: string, sound: S): void {
    this.delete(url);
    this.entries.set(url, sound);
    this.total += soundBytes(sound);
    for (const [key, entry] of this.entries) {
      if (this.total <= this.budget || key === url) break;
      this.entries.delete(key);
      this.total -= soundBytes(entry);
    }
  }
}
