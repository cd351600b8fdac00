import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SelfStateSync, toggledDeafen, toggledMute } from './selfState.ts';
import type { SelfState } from './settings.ts';

const s = (muted: boolean, deafened: boolean, mutedBeforeDeafen = false): SelfState => ({
  muted,
  deafened,
  mutedBeforeDeafen,
});

describe('mute and deafen', () => {
  it.each([
    [
      'muted, deafened, undeafened: muted',
      [toggledMute, toggledDeafen, toggledDeafen],
      s(true, false),
    ],
    ['deafened, undeafened: not muted', [toggledDeafen, toggledDeafen], s(false, false)],
    ['deafened, then unmuted: neither', [toggledDeafen, toggledMute], s(false, false)],
    ['deafening mutes and remembers', [toggledMute, toggledDeafen], s(true, true, true)],
  ])('%s', (_name, steps, end) => {
    expect(steps.reduce((state, step) => step(state), s(false, false))).toEqual(end);
  });
});

describe('SelfStateSync', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function sync(
    answer: () => Promise<unknown> = () => Promise.resolve({ ok: true }),
    transient = true,
  ) {
    const sent: Array<{ muted: boolean; deafened: boolean }> = [];
    const sync = new SelfStateSync({
      send: (v) => {
        sent.push(v);
        return answer();
      },
      isTransient: () => transient,
    });
    return { sync, sent };
  }

  it('three quick changes within 150 ms send once, with the final value', async () => {
    const { sync: x, sent } = sync();
    x.begin(s(false, false));
    x.update(s(true, false));
    await vi.advanceTimersByTimeAsync(100);
    x.update(s(false, false));
    x.update(s(true, false));
    await vi.advanceTimersByTimeAsync(149);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toEqual([{ muted: true, deafened: false }]);
  });

  it('changes that end where the service already is send nothing', async () => {
    const { sync: x, sent } = sync();
    x.begin(s(false, false));
    x.update(s(true, false));
    x.update(s(false, false));
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toEqual([]);
  });

  it('a resync sends even an unchanged value', async () => {
    const { sync: x, sent } = sync();
    x.begin(s(true, false));
    x.resync();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toEqual([{ muted: true, deafened: false }]);
  });

  it('a change made while a send is in flight goes out after it', async () => {
    let release!: () => void;
    const { sync: x, sent } = sync(() => new Promise<void>((r) => (release = r)));
    x.begin(s(false, false));
    x.update(s(true, false));
    await vi.advanceTimersByTimeAsync(150);
    x.update(s(true, true));
    await vi.advanceTimersByTimeAsync(150); // the timer finds the send in flight
    expect(sent).toHaveLength(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toEqual([
      { muted: true, deafened: false },
      { muted: true, deafened: true },
    ]);
  });

  it('retries a transient failure after 3 s', async () => {
    let fail = true;
    const { sync: x, sent } = sync(() =>
      fail ? Promise.reject(new Error('network')) : Promise.resolve(),
    );
    x.begin(s(false, false));
    x.update(s(true, false));
    await vi.advanceTimersByTimeAsync(150);
    fail = false;
    await vi.advanceTimersByTimeAsync(2999);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toHaveLength(2);
  });

  it('waits for the next flush after any other failure', async () => {
    const { sync: x, sent } = sync(() => Promise.reject(new Error('forbidden')), false);
    x.begin(s(false, false));
    x.update(s(true, false));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sent).toHaveLength(1);
    x.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(2);
  });

  it('a failed forced send stays forced', async () => {
    let fail = true;
    const { sync: x, sent } = sync(
      () => (fail ? Promise.reject(new Error('x')) : Promise.resolve()),
      false,
    );
    x.begin(s(false, false));
    x.resync();
    await vi.advanceTimersByTimeAsync(0);
    fail = false;
    x.flush(); // unchanged value, but the force survived the failure
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(2);
  });

  it('does nothing before begin or after end, and drops an answer from before the end', async () => {
    let release!: () => void;
    const { sync: x, sent } = sync(() => new Promise<void>((r) => (release = r)));
    x.update(s(true, false));
    x.resync();
    await vi.advanceTimersByTimeAsync(500);
    expect(sent).toEqual([]);
    x.begin(s(false, false));
    x.resync();
    x.end();
    release();
    x.begin(s(false, false));
    x.update(s(true, false));
    await vi.advanceTimersByTimeAsync(150);
    // The old send's answer neither confirmed anything nor blocked the new one.
    expect(sent).toHaveLength(2);
  });
});
