import { describe, expect, it, vi } from 'vitest';
import { CACHE_BUDGET_BYTES, SoundCache, WARM_RETRY_AFTER_MS, type DecodedSound } from './cache.ts';

// The cache against a loader the test resolves by hand.

const MiB = 1_048_576;
/** A mono sound of this many bytes (4 bytes a frame). */
const sized = (bytes: number): DecodedSound => ({
  length: bytes / 4,
  numberOfChannels: 1,
  duration: 1,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(budget = 100) {
  let clock = 0;
  const pending = new Map<string, ReturnType<typeof deferred<DecodedSound>>[]>();
  const load = vi.fn((url: string) => {
    const d = deferred<DecodedSound>();
    pending.set(url, [...(pending.get(url) ?? []), d]);
    return d.promise;
  });
  const cache = new SoundCache({ load, now: () => clock, budget });
  const settle = async (url: string, outcome: DecodedSound | Error) => {
    const d = pending.get(url)?.shift();
    if (!d) throw new Error(`no load of ${url} waits`);
    if (outcome instanceof Error) d.reject(outcome);
    else d.resolve(outcome);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { cache, load, settle, tick: (ms: number) => (clock += ms) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('the sound cache', () => {
  it('budgets 96 MiB of frames × channels × 4 bytes', async () => {
    const load = vi.fn(async () => ({ length: 48_000, numberOfChannels: 2, duration: 1 }));
    const cache = new SoundCache({ load, now: () => 0 });
    await cache.get('/a');
    expect(cache.bytes()).toBe(48_000 * 2 * 4);
    expect(CACHE_BUDGET_BYTES).toBe(96 * MiB);
  });

  it('drops the least recently used entries once over budget, a fresh hit counting as recent', async () => {
    const { cache, settle } = setup(100);
    for (const url of ['/a', '/b', '/c']) {
      const got = cache.get(url);
      await settle(url, sized(32));
      await got;
    }
    await cache.get('/a'); // /a is now the most recent
    const d = cache.get('/d');
    await settle('/d', sized(32));
    await d;
    expect(cache.peek('/b')).toBeNull();
    expect(cache.peek('/a')).not.toBeNull();
    expect(cache.peek('/c')).not.toBeNull();
    expect(cache.bytes()).toBe(96);
  });

  it('keeps the entry just stored even when it alone is over budget', async () => {
    const { cache, settle } = setup(100);
    const a = cache.get('/a');
    await settle('/a', sized(40));
    await a;
    const big = cache.get('/big');
    await settle('/big', sized(200));
    await big;
    expect(cache.peek('/a')).toBeNull();
    expect(cache.peek('/big')).not.toBeNull();
    expect(cache.bytes()).toBe(200);
  });

  it('shares a load in flight between callers', async () => {
    const { cache, load, settle } = setup();
    const first = cache.get('/a');
    const second = cache.get('/a');
    await settle('/a', sized(8));
    expect(await first).toBe(await second);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('passes a failure on, remembers it for warming, and lets a direct get try again', async () => {
    const { cache, load, settle, tick } = setup();
    const failed = cache.get('/a').catch((e: unknown) => e);
    await settle('/a', new Error('sound 404'));
    expect(await failed).toEqual(new Error('sound 404'));

    cache.warm(['/a']);
    await flush();
    expect(load).toHaveBeenCalledTimes(1);

    const again = cache.get('/a').catch((e: unknown) => e);
    expect(load).toHaveBeenCalledTimes(2);
    await settle('/a', new Error('sound 500'));
    expect(await again).toEqual(new Error('sound 500'));

    tick(WARM_RETRY_AFTER_MS - 1);
    cache.warm(['/a']);
    await flush();
    expect(load).toHaveBeenCalledTimes(2);
    tick(1);
    cache.warm(['/a']);
    await flush();
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('does not store a load that finishes after clear', async () => {
    const { cache, settle } = setup();
    const got = cache.get('/a');
    cache.clear();
    await settle('/a', sized(8));
    await expect(got).resolves.toBeTruthy();
    expect(cache.peek('/a')).toBeNull();
    expect(cache.bytes()).toBe(0);
  });

  it('delete forgets an entry and its bytes', async () => {
    const { cache, settle } = setup();
    const got = cache.get('/a');
    await settle('/a', sized(8));
    await got;
    cache.delete('/a');
    expect(cache.peek('/a')).toBeNull();
    expect(cache.bytes()).toBe(0);
  });
});

describe('warming', () => {
  it('loads each address once, two at a time, skipping cached ones', async () => {
    const { cache, load, settle } = setup(1000);
    const a = cache.get('/a');
    await settle('/a', sized(4));
    await a;
    load.mockClear();
    cache.warm(['/a', '/b', '/c', '/b', '/d']);
    await flush();
    expect(load.mock.calls.map((c) => c[0])).toEqual(['/b', '/c']);
    await settle('/b', sized(4));
    expect(load.mock.calls.map((c) => c[0])).toEqual(['/b', '/c', '/d']);
    await settle('/c', new Error('broken'));
    await settle('/d', sized(4));
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('stops taking addresses at 75 % of the budget', async () => {
    const { cache, load, settle } = setup(100);
    cache.warm(['/a', '/b', '/c']);
    await flush();
    await settle('/a', sized(76));
    await settle('/b', sized(4));
    expect(load.mock.calls.map((c) => c[0])).toEqual(['/a', '/b']);
  });

  it('takes one more while just under 75 %', async () => {
    const { cache, load, settle } = setup(100);
    cache.warm(['/a', '/b', '/c']);
    await flush();
    await settle('/a', sized(72));
    expect(load.mock.calls.map((c) => c[0])).toEqual(['/a', '/b', '/c']);
  });

  it('cancel stops the workers from taking more', async () => {
    const { cache, load, settle } = setup(1000);
    const cancel = cache.warm(['/a', '/b', '/c', '/d']);
    await flush();
    cancel();
    await settle('/a', sized(4));
    await settle('/b', sized(4));
    expect(load).toHaveBeenCalledTimes(2);
  });
});
