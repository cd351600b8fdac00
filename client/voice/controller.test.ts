import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TEXTS } from './controller.ts';
import { MicrophoneError } from './mic.ts';
import { DEFAULT_SETTINGS, type StoredVoice } from './settings.ts';
import type { FakeGain } from './testing/fakeAudio.ts';
import { deferred, FakeMic, GRANT, harness, settle } from './testing/harness.ts';
import { fakeTrack } from './testing/media.ts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const stored = (over: Partial<StoredVoice>): StoredVoice => ({
  ...DEFAULT_SETTINGS,
  muted: false,
  deafened: false,
  mutedBeforeDeafen: false,
  ...over,
});

async function connected(channelId = 'c1', options?: Parameters<typeof harness>[0]) {
  const h = harness(options);
  h.start();
  await settle();
  h.controller.join(channelId);
  await settle();
  expect(h.phase()).toBe('connected');
  return h;
}

const networkError = () =>
  Object.assign(new Error('offline'), {
    code: 'network',
    server: true,
    message: 'Geen verbinding',
  });

describe('joining', () => {
  it('admits, connects with the grant, publishes the microphone track and ends connected', async () => {
    const h = await connected();
    const room = h.room();
    expect(h.joins).toEqual([{ channelId: 'c1', self: { muted: false, deafened: false } }]);
    expect(room.connectArgs).toEqual([GRANT.url, GRANT.token]);
    expect(room.published).toEqual([{ track: h.mics[0]!.track, quality: 'spraak', muted: false }]);
    expect(h.state().connection).toEqual({
      phase: 'connected',
      channelId: 'c1',
      quality: 'unknown',
    });
    expect(h.state().mic).toEqual({ state: 'on' });
  });

  it('does nothing before start', async () => {
    const h = harness();
    h.controller.join('c1');
    await settle();
    expect(h.phase()).toBe('idle');
    expect(h.env.openMic).not.toHaveBeenCalled();
  });

  it('creates the room at once when the room client was loaded ahead of time, 1.5 s after start', async () => {
    const h = harness();
    h.start();
    await vi.advanceTimersByTimeAsync(1499);
    expect(h.env.loadRoom).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.env.loadRoom).toHaveBeenCalledTimes(1);
    h.controller.join('c1');
    expect(h.rooms).toHaveLength(1); // before any wait
  });

  it('a second join while the first is joining: only the second connects', async () => {
    const h = harness();
    h.start();
    await settle();
    const firstGrant = deferred<typeof GRANT>();
    h.setJoin((id) => (id === 'c1' ? firstGrant.promise : Promise.resolve(GRANT)));
    h.controller.join('c1');
    await settle();
    h.controller.join('c2');
    await settle();
    firstGrant.resolve(GRANT);
    await settle();
    expect(h.rooms[0]!.connectArgs).toBeNull();
    expect(h.state().connection).toMatchObject({ phase: 'connected', channelId: 'c2' });
  });

  it('a second join while the first room connects disconnects that room', async () => {
    const h = harness();
    h.start();
    await vi.advanceTimersByTimeAsync(1500);
    h.controller.join('c1');
    const first = h.room();
    first.connectGate = deferred();
    await settle();
    h.controller.join('c2');
    expect(first.disconnected).toBe(true);
    first.connectGate.resolve();
    await settle();
    expect(first.published).toEqual([]);
    expect(h.state().connection).toMatchObject({ phase: 'connected', channelId: 'c2' });
  });

  it('leave while the room connects: nothing is published and the phase stays idle', async () => {
    const h = harness();
    h.start();
    await vi.advanceTimersByTimeAsync(1500);
    h.controller.join('c1');
    h.room().connectGate = deferred();
    await settle();
    h.controller.leave();
    expect(h.phase()).toBe('idle');
    expect(h.room().disconnected).toBe(true);
    h.room().connectGate!.resolve();
    await settle();
    expect(h.room().published).toEqual([]);
    expect(h.phase()).toBe('idle');
    expect(h.mics[0]!.stopped).toBe(true);
  });

  it('joining another channel while connected: old room left first, its end ignored, microphone kept', async () => {
    const h = await connected('c1');
    const old = h.room();
    h.controller.join('c2');
    expect(old.disconnected).toBe(true);
    old.callbacks.ended('other');
    old.callbacks.ended('duplicate');
    await settle();
    expect(h.state().connection).toMatchObject({ phase: 'connected', channelId: 'c2' });
    expect(h.env.openMic).toHaveBeenCalledTimes(1);
    expect(h.mics[0]!.stopped).toBe(false);
  });

  it('sends the self state with the join and a change made during the join after its delay', async () => {
    const h = harness();
    h.start();
    await settle();
    const grant = deferred<typeof GRANT>();
    h.setJoin(() => grant.promise);
    h.controller.join('c1');
    await settle();
    h.controller.toggleMute();
    grant.resolve(GRANT);
    await settle();
    expect(h.joins[0]!.self).toEqual({ muted: false, deafened: false });
    expect(h.selfStates).toEqual([]);
    await vi.advanceTimersByTimeAsync(150);
    expect(h.selfStates).toEqual([{ muted: true, deafened: false }]);
  });

  it.each([
    [
      'a microphone problem',
      () => new MicrophoneError('denied'),
      'mic',
      { kind: 'microphone', problem: 'denied' },
    ],
    [
      'an API error',
      () =>
        Object.assign(new Error('x'), { server: true, code: 'forbidden', message: 'Mag niet.' }),
      'join',
      { kind: 'server', code: 'forbidden', message: 'Mag niet.' },
    ],
    ['anything else', () => new Error('socket closed'), 'connect', { kind: 'unreachable' }],
  ] as const)(
    'a user-started join failing on %s ends failed',
    async (_name, make, where, problem) => {
      const h = harness();
      const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
      h.start();
      await vi.advanceTimersByTimeAsync(1500);
      if (where === 'mic') h.setMicOpen(() => Promise.reject(make()));
      if (where === 'join') h.setJoin(() => Promise.reject(make()));
      h.controller.join('c1');
      if (where === 'connect') h.room().connect = () => Promise.reject(make());
      await settle();
      expect(h.state().connection).toEqual({ phase: 'failed', channelId: 'c1', problem });
      expect(logged.mock.calls.some((c) => c[0] === TEXTS.joinFailedLog)).toBe(
        problem.kind === 'unreachable',
      );
      if (where === 'mic') expect(h.state().mic).toEqual({ state: 'error', problem: 'denied' });
      if (where !== 'mic') expect(h.room().disconnected).toBe(true);
      logged.mockRestore();
    },
  );

  it('a failed opening switches the test and hear-yourself off', async () => {
    const h = harness();
    h.start();
    await settle();
    h.setMicOpen(() => Promise.reject(new MicrophoneError('busy')));
    h.controller.setTesting(true);
    h.controller.setMonitor(true);
    await settle();
    expect(h.state()).toMatchObject({
      testing: false,
      monitor: false,
      mic: { state: 'error', problem: 'busy' },
    });
  });
});

describe('room callbacks', () => {
  it('reconnecting and reconnected move between connected and reconnecting; quality only while connected', async () => {
    const h = await connected();
    const cb = h.room().callbacks;
    cb.quality('poor');
    expect(h.state().connection).toMatchObject({ phase: 'connected', quality: 'poor' });
    cb.reconnecting();
    expect(h.phase()).toBe('reconnecting');
    cb.quality('good');
    cb.reconnected();
    expect(h.state().connection).toEqual({
      phase: 'connected',
      channelId: 'c1',
      quality: 'unknown',
    });
  });

  it.each([
    ['duplicate', { phase: 'replaced', channelId: 'c1' }],
    ['removed', { phase: 'replaced', channelId: 'c1' }],
    ['room-deleted', { phase: 'idle' }],
    ['other', { phase: 'lost', channelId: 'c1', rejoins: 0 }],
    ['client', { phase: 'connected', channelId: 'c1', quality: 'unknown' }],
  ] as const)('an end with reason %s while connected', async (reason, connection) => {
    const h = await connected();
    h.room().callbacks.ended(reason);
    expect(h.state().connection).toEqual(connection);
    expect(h.env.notify.mock.calls.some((c) => c[0] === TEXTS.roomDeleted)).toBe(
      reason === 'room-deleted',
    );
    if (reason !== 'client') expect(h.mics[0]!.stopped).toBe(true);
  });

  it('a takeover while joining is replaced; a drop while joining changes nothing', async () => {
    const h = harness();
    h.start();
    await vi.advanceTimersByTimeAsync(1500);
    const grant = deferred<typeof GRANT>();
    h.setJoin(() => grant.promise);
    h.controller.join('c1');
    await settle();
    h.room().callbacks.ended('other');
    expect(h.phase()).toBe('joining');
    h.room().callbacks.ended('duplicate');
    expect(h.state().connection).toEqual({ phase: 'replaced', channelId: 'c1' });
    grant.resolve(GRANT);
    await settle();
    expect(h.phase()).toBe('replaced');
  });

  it('callbacks of a room from an older epoch do nothing', async () => {
    const h = await connected('c1');
    const old = h.room().callbacks;
    h.controller.leave();
    h.controller.join('c2');
    await settle();
    old.track('ann', fakeTrack());
    old.reconnecting();
    old.quality('lost');
    old.ended('room-deleted');
    expect(h.remote.has('ann')).toBe(false);
    expect(h.state().connection).toEqual({
      phase: 'connected',
      channelId: 'c2',
      quality: 'unknown',
    });
    expect(h.env.notify).not.toHaveBeenCalled();
  });

  it('received tracks play at the member volume; an older track ending leaves the newer one', async () => {
    const h = await connected();
    h.controller.setVolume('ann', 0.5);
    const cb = h.room().callbacks;
    const older = fakeTrack();
    cb.track('ann', older);
    cb.track('ann', fakeTrack());
    cb.trackGone('ann', older.id);
    expect(h.remote.has('ann')).toBe(true);
    expect((h.ctx.gains.at(-1) as FakeGain).gain.value).toBe(0.5);
    cb.memberGone('ann');
    expect(h.remote.has('ann')).toBe(false);
  });

  it('leaving clears the received voices', async () => {
    const h = await connected();
    h.room().callbacks.track('ann', fakeTrack());
    h.controller.leave();
    expect(h.remote.has('ann')).toBe(false);
  });
});

describe('lost and rejoining', () => {
  it('rejoins once the service has dropped the member and 2 s have passed', async () => {
    const h = await connected();
    h.presence.inVoice = true;
    h.room().callbacks.ended('other');
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.joins).toHaveLength(1);
    h.presence.inVoice = false;
    h.presenceChanged();
    await settle();
    expect(h.joins).toHaveLength(2);
    expect(h.phase()).toBe('connected');
  });

  it('does not rejoin before 2 s even when the member is already gone, nor while the gateway is down', async () => {
    const h = await connected();
    h.presence.ready = false;
    h.room().callbacks.ended('other');
    await vi.advanceTimersByTimeAsync(1999);
    h.presenceChanged();
    expect(h.joins).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.joins).toHaveLength(1);
    h.presence.ready = true;
    h.presenceChanged();
    await settle();
    expect(h.joins).toHaveLength(2);
  });

  it('after three failed automatic attempts stays lost with 3 rejoins', async () => {
    const h = await connected();
    h.setJoin(() => Promise.reject(networkError()));
    h.room().callbacks.ended('other');
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.state().connection).toEqual({ phase: 'lost', channelId: 'c1', rejoins: 1 });
    await vi.advanceTimersByTimeAsync(7999);
    expect(h.joins).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.state().connection).toEqual({ phase: 'lost', channelId: 'c1', rejoins: 2 });
    await vi.advanceTimersByTimeAsync(20000);
    expect(h.state().connection).toEqual({ phase: 'lost', channelId: 'c1', rejoins: 3 });
    await vi.advanceTimersByTimeAsync(120_000);
    h.presenceChanged();
    expect(h.joins).toHaveLength(4);
    expect(h.phase()).toBe('lost');
  });

  it('an automatic attempt that fails on the microphone ends failed', async () => {
    const h = await connected();
    h.room().callbacks.ended('other');
    h.setMicOpen(() => Promise.reject(new MicrophoneError('missing')));
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.state().connection).toEqual({
      phase: 'failed',
      channelId: 'c1',
      problem: { kind: 'microphone', problem: 'missing' },
    });
  });

  it('leaving while lost cancels the rejoin', async () => {
    const h = await connected();
    h.room().callbacks.ended('other');
    h.controller.leave();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.joins).toHaveLength(1);
    expect(h.phase()).toBe('idle');
  });
});

describe('publishing', () => {
  it('a new track and quality after a reconfiguration give a new publication; the same pair is not published again', async () => {
    const h = await connected();
    const mic = h.mics[0]!;
    h.controller.update({ effect: 'robot' }); // same track and quality
    await settle();
    expect(h.room().published).toHaveLength(1);
    mic.track = fakeTrack();
    h.controller.update({ quality: 'studio' });
    await settle();
    expect(h.room().published.at(-1)).toEqual({
      track: mic.track,
      quality: 'studio',
      muted: false,
    });
    expect(h.room().published).toHaveLength(2);
  });

  it('runs publications one at a time; a failed one does not stop the next', async () => {
    const h = await connected();
    const room = h.room();
    const mic = h.mics[0]!;
    const gate = deferred();
    room.publishGates.push(gate);
    mic.track = fakeTrack();
    h.controller.update({ effect: 'echo' });
    await settle();
    const second = fakeTrack();
    mic.track = second;
    h.controller.update({ effect: 'geit' });
    await settle();
    expect(room.published).toHaveLength(2); // the second waits for the first
    gate.reject(new Error('publish failed'));
    await settle();
    expect(room.published.at(-1)?.track).toBe(second);
    expect(room.published).toHaveLength(3);
  });

  it('a mute change during a publication is applied when it completes', async () => {
    const h = await connected();
    const room = h.room();
    const gate = deferred();
    room.publishGates.push(gate);
    h.mics[0]!.track = fakeTrack();
    h.controller.update({ effect: 'echo' });
    await settle();
    h.controller.toggleMute();
    expect(room.muteCalls).toEqual([]);
    gate.resolve();
    await settle();
    expect(room.muteCalls).toEqual([true]);
  });

  it('a failed reconfiguration shows the problem toast and leaves the connection alone', async () => {
    const h = await connected();
    h.mics[0]!.configureResult = () => Promise.reject(new MicrophoneError('busy'));
    h.controller.update({ sensitivityDb: -30 });
    await settle();
    expect(h.env.notify).toHaveBeenCalledWith(
      'Je microfoon is bezet door een andere app.',
      'error',
    );
    expect(h.phase()).toBe('connected');
  });
});

describe('self state', () => {
  it('deafening silences voices and soundboard but not hear-yourself, and mutes the publication', async () => {
    const h = await connected();
    h.controller.toggleDeafen();
    const bus = (n: 'voice' | 'soundboard' | 'monitor') => (h.engine.bus(n) as FakeGain).gain.value;
    expect([bus('voice'), bus('soundboard'), bus('monitor')]).toEqual([0, 0, 1]);
    expect(h.room().muteCalls).toEqual([true]);
    expect(h.mics[0]!.configs.at(-1)?.open).toBe(false);
    h.controller.toggleDeafen();
    expect(h.room().muteCalls).toEqual([true, false]);
  });

  it('a realtime ready sends the self state again even when unchanged', async () => {
    const h = await connected();
    h.controller.serverReady();
    await settle();
    expect(h.selfStates).toEqual([{ muted: false, deafened: false }]);
  });

  it('push-to-talk opens the send path only while held and not muted', async () => {
    const h = await connected();
    h.controller.update({ activation: 'ptt' });
    const open = () => h.mics[0]!.configs.at(-1)?.open;
    expect(open()).toBe(false);
    h.pressPtt(true);
    expect(open()).toBe(true);
    h.controller.toggleMute();
    expect(open()).toBe(false);
    expect(h.selfStates).toEqual([]); // push-to-talk never reaches the service
  });

  it('changing the activation while the key is held clears the held flag', async () => {
    const h = await connected();
    h.controller.update({ activation: 'ptt' });
    h.pressPtt(true);
    h.controller.update({ activation: 'voice' });
    expect(h.state().pushToTalkHeld).toBe(false);
  });
});

describe('storage', () => {
  it('stored deafened without muted loads as muted and deafened', async () => {
    const h = harness({ stored: stored({ deafened: true, muted: false }) });
    h.start();
    await settle();
    expect(h.state().self).toEqual({ muted: true, deafened: true, mutedBeforeDeafen: false });
    expect(h.engine.isDeafened()).toBe(true);
    expect(h.state().loaded).toBe(true);
  });

  it('writes settings with the self state 300 ms after the last change, never before the read', async () => {
    const h = harness();
    const read = deferred<{ voice: StoredVoice | null; volumes: null }>();
    h.env.storage.read.mockReturnValueOnce(read.promise);
    h.start();
    h.controller.update({ quality: 'max' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.env.storage.writeSettings).not.toHaveBeenCalled();
    read.resolve({ voice: null, volumes: null });
    await settle();
    h.controller.toggleMute();
    await vi.advanceTimersByTimeAsync(200);
    h.controller.update({ effect: 'helium' });
    await vi.advanceTimersByTimeAsync(299);
    expect(h.env.storage.writeSettings).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.env.storage.writeSettings).toHaveBeenCalledTimes(1);
    expect(h.env.storage.writeSettings.mock.calls[0]![0]).toMatchObject({
      effect: 'helium',
      muted: true,
    });
  });

  it('a member volume persists across rooms, is written 300 ms later and back at 1 removes the entry', async () => {
    const h = await connected('c1', { volumes: { ann: 0.3 } });
    expect(h.controller.volumeOf('ann')).toBe(0.3);
    h.controller.join('c2');
    await settle();
    h.room().callbacks.track('ann', fakeTrack());
    expect((h.ctx.gains.at(-1) as FakeGain).gain.value).toBe(0.3);
    h.controller.setVolume('bob', 2.5);
    h.controller.setVolume('ann', 1);
    await vi.advanceTimersByTimeAsync(300);
    expect(h.env.storage.writeVolumes).toHaveBeenLastCalledWith({ bob: 2 });
    expect(h.env.sendSelfState).not.toHaveBeenCalled();
  });

  it('a volume of 0 silences only that member', async () => {
    const h = await connected();
    const cb = h.room().callbacks;
    cb.track('ann', fakeTrack());
    const ann = h.ctx.gains.at(-1) as FakeGain;
    cb.track('bob', fakeTrack());
    const bob = h.ctx.gains.at(-1) as FakeGain;
    h.controller.setVolume('bob', 0);
    expect([
      ann.gain.value,
      bob.gain.value,
      (h.engine.bus('voice') as FakeGain).gain.value,
    ]).toEqual([1, 0, 1]);
  });

  it('a read that completes after stop is dropped', async () => {
    const h = harness();
    const read = deferred<{ voice: StoredVoice | null; volumes: null }>();
    h.env.storage.read.mockReturnValueOnce(read.promise);
    h.start();
    h.controller.stop();
    read.resolve({ voice: stored({ quality: 'max' }), volumes: null });
    await settle();
    expect(h.state().loaded).toBe(false);
    expect(h.state().settings.quality).toBe('spraak');
  });
});

describe('entering a room', () => {
  it.each([
    ['voice off on the service', false, 'idle', 1],
    ['meta not there yet', undefined, 'idle', 2],
  ] as const)('%s', async (_name, feature, _from, joins) => {
    const h = await connected('c0');
    h.controller.leave();
    h.controller.enterRoom('c1', feature);
    await settle();
    expect(h.joins).toHaveLength(joins);
  });

  it('does not join again a channel it holds, but does after a failure there', async () => {
    const h = await connected('c1');
    h.controller.enterRoom('c1', true);
    expect(h.joins).toHaveLength(1);
    h.room().callbacks.ended('duplicate');
    h.controller.enterRoom('c1', true);
    await settle();
    expect(h.joins).toHaveLength(2);
  });

  it('a deleted channel ends its room, and only its room', async () => {
    const h = await connected('c1');
    h.controller.channelGone('c2');
    expect(h.phase()).toBe('connected');
    h.controller.channelGone('c1');
    expect(h.phase()).toBe('idle');
  });
});

describe('devices and output', () => {
  const mic = (id: string, label = 'USB') => ({ kind: 'audioinput', deviceId: id, label });

  it('a stored output device is applied to the context and to every playback element', async () => {
    const h = await connected('c1', { stored: stored({ outputDeviceId: 'headset' }) });
    h.room().callbacks.track('ann', fakeTrack());
    expect(h.ctx.sinkIds).toEqual(['headset']);
    expect(h.elements.at(-1)?.sinkId).toBe('headset');
  });

  it('an output that cannot be used keeps the current one and says so', async () => {
    const h = await connected();
    h.ctx.failSink = true;
    h.controller.update({ outputDeviceId: 'gone' });
    await settle();
    expect(h.env.notify).toHaveBeenCalledWith(TEXTS.outputGone, 'info');
  });

  it('falls back to the default microphone when the chosen one is unplugged, telling once, and goes back', async () => {
    const h = harness({ stored: stored({ inputDeviceId: 'usb' }) });
    h.setDevices([mic('usb'), mic('internal', 'Intern')]);
    h.start();
    await settle();
    h.controller.join('c1');
    await settle();
    const configs = h.mics[0]!.configs;
    expect(configs.at(-1)?.deviceId).toBe('usb');
    h.setDevices([mic('internal', 'Intern')]);
    h.deviceChange();
    await settle();
    h.deviceChange();
    await settle();
    expect(configs.at(-1)?.deviceId).toBeNull();
    expect(h.env.notify.mock.calls.filter((c) => c[0] === TEXTS.micFellBack)).toHaveLength(1);
    h.setDevices([mic('usb'), mic('internal', 'Intern')]);
    h.deviceChange();
    await settle();
    expect(configs.at(-1)?.deviceId).toBe('usb');
    expect(h.env.notify).toHaveBeenCalledTimes(1);
  });

  it('a lost microphone is captured anew with a toast', async () => {
    const h = await connected();
    const configure = vi.spyOn(h.mics[0]!, 'configure');
    h.mics[0]!.lost!();
    expect(h.env.notify).toHaveBeenCalledWith(TEXTS.micLost, 'info');
    expect(configure).toHaveBeenLastCalledWith(expect.anything(), { recapture: true });
  });
});

describe('shortcuts', () => {
  it('registers push-to-talk only with that activation, and sends an unchanged set once', async () => {
    const h = harness({
      stored: stored({ shortcuts: { pushToTalk: 'F8', toggleMute: 'Ctrl+M', toggleDeafen: null } }),
    });
    h.start();
    await settle();
    expect(h.env.shortcuts.register).toHaveBeenLastCalledWith({
      pushToTalk: null,
      toggleMute: 'Ctrl+M',
      toggleDeafen: null,
    });
    h.controller.update({
      shortcuts: { pushToTalk: 'F8', toggleMute: 'Ctrl+M', toggleDeafen: null },
    });
    expect(h.env.shortcuts.register).toHaveBeenCalledTimes(1);
    h.controller.update({ activation: 'ptt' });
    expect(h.env.shortcuts.register).toHaveBeenLastCalledWith({
      pushToTalk: 'F8',
      toggleMute: 'Ctrl+M',
      toggleDeafen: null,
    });
  });

  it('a failed registration shows the host text (or the general one) and is tried again next time', async () => {
    const h = harness();
    h.env.shortcuts.register
      .mockRejectedValueOnce('Die toets is al in gebruik.')
      .mockRejectedValueOnce(new Error('x'));
    h.start();
    await settle();
    expect(h.env.notify).toHaveBeenCalledWith('Die toets is al in gebruik.', 'error');
    h.controller.update({ shortcuts: DEFAULT_SETTINGS.shortcuts });
    await settle();
    expect(h.env.notify).toHaveBeenLastCalledWith(TEXTS.shortcutsFailed, 'error');
  });
});

describe('stop', () => {
  it('leaves, closes the microphone, writes at once, frees the shortcuts and returns to the initial state', async () => {
    const h = await connected();
    h.controller.toggleDeafen();
    h.controller.setVolume('ann', 0.2);
    h.controller.stop();
    expect(h.room().disconnected).toBe(true);
    expect(h.mics[0]!.stopped).toBe(true);
    expect(h.env.storage.writeSettings).toHaveBeenCalledWith(
      expect.objectContaining({ deafened: true }),
    );
    expect(h.env.storage.writeVolumes).toHaveBeenCalledWith({ ann: 0.2 });
    expect(h.env.shortcuts.register).toHaveBeenLastCalledWith({
      pushToTalk: null,
      toggleMute: null,
      toggleDeafen: null,
    });
    expect(h.engine.isDeafened()).toBe(false);
    expect(h.state()).toMatchObject({ connection: { phase: 'idle' }, loaded: false, volumes: {} });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.env.storage.writeSettings).toHaveBeenCalledTimes(1);
  });
});

describe('playback blocked', () => {
  it('follows the context while connected', async () => {
    const h = harness();
    h.start();
    await settle();
    h.ctx.resume = async () => {}; // the platform refuses
    h.controller.join('c1');
    await settle();
    expect(h.state().playbackBlocked).toBe(true);
    h.ctx.setState('running');
    expect(h.state().playbackBlocked).toBe(false);
    h.controller.leave();
    h.ctx.setState('suspended');
    expect(h.state().playbackBlocked).toBe(false);
  });
});

describe('levels', () => {
  it('reads the pipeline levels, and -100 without one', async () => {
    const h = await connected();
    expect([h.controller.inputLevelDb(), h.controller.sentLevelDb()]).toEqual([-30, -40]);
    h.controller.leave();
    expect([h.controller.inputLevelDb(), h.controller.sentLevelDb()]).toEqual([-100, -100]);
    expect(new FakeMic().stopped).toBe(false);
  });
});
