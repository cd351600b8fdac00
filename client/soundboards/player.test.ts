import { describe, expect, it, vi } from 'vitest';
import { SoundCache, type DecodedSound } from './cache.ts';
import { MAX_VOICES, SoundPlayer, type SoundPlayed } from './player.ts';
import { FakeAudio } from './testing.ts';

// The player on a recorded audio graph, with its clocks in the test's hands.

const T = 1_767_000_000_000;
const decoded = (seconds = 2): DecodedSound => ({
  length: seconds * 48_000,
  numberOfChannels: 1,
  duration: seconds,
});

function setup(options: { load?: (url: string) => Promise<DecodedSound> } = {}) {
  const audio = new FakeAudio();
  const clocks = { now: 1000, server: T };
  const handlers: ((e: SoundPlayed) => void)[] = [];
  const log = vi.fn();
  const load = vi.fn(options.load ?? (async () => decoded()));
  const cache = new SoundCache({ load, now: () => clocks.now });
  const player = new SoundPlayer({
    audio: () => audio,
    cache,
    serverNow: () => clocks.server,
    now: () => clocks.now,
    subscribe: (h) => {
      handlers.push(h);
      return () => handlers.splice(handlers.indexOf(h), 1);
    },
    sleep: () => Promise.resolve(),
    log,
  });
  let hearing = true;
  const stop = player.start(() => hearing);
  return {
    audio,
    clocks,
    player,
    cache,
    load,
    log,
    stop,
    handlers,
    setHearing: (v: boolean) => (hearing = v),
    sources: () => audio.ctx.sources,
    live: () => audio.ctx.sources.filter((s) => s.stoppedAt === null),
  };
}

let n = 0;
const played = (over: Partial<SoundPlayed> = {}): SoundPlayed => ({
  type: 'sound.played',
  channelId: 'c1',
  soundId: `s${++n}`,
  userId: 'u2',
  name: 'toeter',
  emoji: null,
  url: `/files/${n}.ogg`,
  volume: 1,
  durationMs: 2000,
  at: T,
  ...over,
});

describe('playing announced sounds', () => {
  it('plays an event of a channel the member hears, through the limiter into the bus', async () => {
    const t = setup();
    await t.player.handle(played({ soundId: 's1' }));
    expect(t.live()).toHaveLength(1);
    const [limiter] = t.audio.ctx.compressors;
    expect(limiter?.outputs).toEqual([t.audio.busNode]);
    expect(t.live()[0]?.gainNode.outputs).toEqual([limiter]);
    expect(limiter?.threshold.value).toBe(-3);
    expect(limiter?.ratio.value).toBe(20);
  });

  it('shows but does not play an event of a channel the member cannot hear', async () => {
    const t = setup();
    t.setHearing(false);
    await t.player.handle(played({ soundId: 's1', userId: 'u2' }));
    expect(t.sources()).toHaveLength(0);
    expect(t.load).not.toHaveBeenCalled();
    expect(t.player.store.getState().plays.s1).toMatchObject({ userId: 'u2', channelId: 'c1' });
  });

  it('plays the same event delivered twice once', async () => {
    const t = setup();
    const event = played();
    await t.player.handle(event);
    t.clocks.now += 9000;
    await t.player.handle({ ...event });
    expect(t.sources()).toHaveLength(1);
  });

  it.each([
    ['on the limit', 1500, true],
    ['just past it', 1501, false],
    ['far behind', 1600, false],
  ])('an event %s by the service clock (%i ms)', async (_what, age, plays) => {
    const t = setup();
    // The local clock is an hour off; only the service clock counts.
    vi.spyOn(Date, 'now').mockReturnValue(T - 3_600_000);
    t.clocks.server = T + age;
    await t.player.handle(played({ soundId: 's1', at: T }));
    vi.restoreAllMocks();
    expect(t.sources().length).toBe(plays ? 1 : 0);
    expect(t.player.store.getState().plays.s1 !== undefined).toBe(plays);
  });

  it('takes the decoded length and the moment it started for the record', async () => {
    const t = setup({ load: async () => decoded(3) });
    await t.player.handle(played({ soundId: 's1', durationMs: 1000 }));
    expect(t.player.store.getState().plays.s1).toMatchObject({ durationMs: 3000, startedAt: 1000 });
  });

  it.each([
    [0.5, 0.5],
    [2, 2],
    [2.5, 2],
    [-1, 0],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])('plays volume %d at gain %d', async (volume, gain) => {
    const t = setup();
    await t.player.handle(played({ volume }));
    expect(t.live()[0]?.gainNode.gain.value).toBe(gain);
  });

  it('logs a sound that does not load and plays nothing', async () => {
    const t = setup({ load: () => Promise.reject(new Error('sound 404')) });
    await t.player.handle(played());
    expect(t.sources()).toHaveLength(0);
    expect(t.log).toHaveBeenCalledWith('soundboard: a sound did not load', new Error('sound 404'));
  });

  describe('a sound that arrives too late', () => {
    function slow() {
      let finish!: (s: DecodedSound) => void;
      const t = setup({ load: () => new Promise((r) => (finish = r)) });
      return { ...t, finish: (s = decoded()) => finish(s) };
    }

    it.each([
      ['after stopAll', (t: ReturnType<typeof slow>) => t.player.stopAll()],
      ['more than 2500 ms after its event', (t: ReturnType<typeof slow>) => (t.clocks.now += 2501)],
      ['when the member stopped hearing', (t: ReturnType<typeof slow>) => t.setHearing(false)],
    ])('is not played %s', async (_what, meanwhile) => {
      const t = slow();
      const handled = t.player.handle(played());
      await Promise.resolve();
      meanwhile(t);
      t.finish();
      await handled;
      expect(t.sources()).toHaveLength(0);
    });

    it('is played 2500 ms after its event', async () => {
      const t = slow();
      const handled = t.player.handle(played());
      await Promise.resolve();
      t.clocks.now += 2500;
      t.finish();
      await handled;
      expect(t.sources()).toHaveLength(1);
    });
  });
});

describe('the voice limit', () => {
  it(`stops the oldest announced sound for the ${MAX_VOICES + 1}th`, async () => {
    const t = setup();
    for (let i = 0; i < MAX_VOICES; i++) await t.player.handle(played());
    const oldest = t.sources()[0];
    await t.player.handle(played());
    expect(t.player.playing()).toBe(MAX_VOICES);
    expect(oldest?.stoppedAt).not.toBeNull();
    expect(t.sources().filter((s) => s.stoppedAt !== null)).toEqual([oldest]);
  });

  it('keeps a preview playing while an announced sound can be stopped', async () => {
    const t = setup();
    await t.player.preview({ id: 'p', url: '/p.ogg', volume: 1 });
    const preview = t.sources()[0];
    for (let i = 0; i < MAX_VOICES - 1; i++) await t.player.handle(played());
    const oldestAnnounced = t.sources()[1];
    await t.player.handle(played());
    expect(preview?.stoppedAt).toBeNull();
    expect(oldestAnnounced?.stoppedAt).not.toBeNull();
  });
});

describe('stopping', () => {
  it('fades a stopped sound out over 15 ms and stops it 75 ms later', async () => {
    const t = setup();
    await t.player.handle(played());
    const source = t.sources()[0];
    t.audio.ctx.currentTime = 20;
    t.player.stopAll();
    expect(source?.gainNode.gain.targets.at(-1)).toEqual({ target: 0, time: 20, constant: 0.015 });
    expect(source?.stoppedAt).toBeCloseTo(20.075);
    expect(t.player.playing()).toBe(0);
  });

  it('stopAll clears the play records', async () => {
    const t = setup();
    await t.player.handle(played());
    t.player.stopAll();
    expect(t.player.store.getState().plays).toEqual({});
  });

  it('the stop of start unsubscribes, empties the cache and resets the state', async () => {
    const t = setup();
    await t.player.handle(played({ url: '/a.ogg' }));
    t.player.store.setState({ blocked: true });
    t.stop();
    expect(t.handlers).toHaveLength(0);
    expect(t.cache.peek('/a.ogg')).toBeNull();
    expect(t.player.store.getState()).toEqual({ plays: {}, blocked: false });
    await t.player.handle(played());
    expect(t.sources()).toHaveLength(1);
  });
});

describe('a context that may not play', () => {
  it('sets blocked and plays nothing; unblock clears it once the context runs', async () => {
    const t = setup();
    t.audio.state = 'suspended';
    t.audio.resumable = false;
    await t.player.handle(played());
    expect(t.player.store.getState().blocked).toBe(true);
    expect(t.sources()).toHaveLength(0);

    expect(await t.player.unblock()).toBe(false);
    expect(t.player.store.getState().blocked).toBe(true);
    t.audio.resumable = true;
    expect(await t.player.unblock()).toBe(true);
    expect(t.player.store.getState().blocked).toBe(false);
  });

  it('a later sound that plays clears blocked', async () => {
    const t = setup();
    t.player.store.setState({ blocked: true });
    await t.player.handle(played());
    expect(t.player.store.getState().blocked).toBe(false);
  });
});

describe('previews', () => {
  it('plays for this member alone and records a play without channel or user', async () => {
    const t = setup();
    await t.player.preview({ id: 's9', url: '/s9.ogg', volume: 0.5 });
    expect(t.live()[0]?.gainNode.gain.value).toBe(0.5);
    expect(t.player.store.getState().plays.s9).toMatchObject({
      id: 'preview|s9|1000',
      channelId: null,
      userId: null,
    });
  });

  it('a new preview stops the one before', async () => {
    const t = setup();
    await t.player.preview({ id: 'a', url: '/a.ogg', volume: 1 });
    await t.player.preview({ id: 'b', url: '/b.ogg', volume: 1 });
    expect(t.live()).toHaveLength(1);
  });

  it('stopPreview stops it and removes its record', async () => {
    const t = setup();
    await t.player.preview({ id: 'a', url: '/a.ogg', volume: 1 });
    t.player.stopPreview('a');
    expect(t.live()).toHaveLength(0);
    expect(t.player.store.getState().plays.a).toBeUndefined();
  });

  it('hands a failed load to the caller', async () => {
    const t = setup({ load: () => Promise.reject(new Error('sound 500')) });
    await expect(t.player.preview({ id: 'a', url: '/a.ogg', volume: 1 })).rejects.toThrow(
      'sound 500',
    );
  });
});

describe('loops', () => {
  it('loops the selection from its start and tells its position', async () => {
    const t = setup();
    const handle = t.player.loop(decoded(10), { startMs: 1000, endMs: 3000 }, 1);
    const source = t.sources()[0];
    expect(source).toMatchObject({
      loop: true,
      loopStart: 1,
      loopEnd: 3,
      started: { when: 0, offset: 1 },
    });
    t.clocks.now += 4500;
    expect(handle?.position()).toBe(1500);
  });

  it('calls back when it ends by itself, not when its owner stops it', () => {
    const t = setup();
    const ended = vi.fn();
    t.player.loop(decoded(), { startMs: 0, endMs: 500 }, 1, ended);
    t.sources()[0]?.end();
    expect(ended).toHaveBeenCalledTimes(1);

    const stopped = vi.fn();
    const handle = t.player.loop(decoded(), { startMs: 0, endMs: 500 }, 1, stopped);
    handle?.stop();
    t.sources()[1]?.end();
    expect(stopped).not.toHaveBeenCalled();
  });

  it('moves its volume within 0 to 2', () => {
    const t = setup();
    const handle = t.player.loop(decoded(), { startMs: 0, endMs: 500 }, 1);
    handle?.setVolume(5);
    expect(t.sources()[0]?.gainNode.gain.targets.at(-1)).toMatchObject({
      target: 2,
      constant: 0.015,
    });
  });
});
