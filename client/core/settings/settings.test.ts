import { afterEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS } from './keys.ts';
import { createSettingsStore, defineSetting, SAVE_DELAY_MS } from './store.ts';

const browserStore = () =>
  createSettingsStore({ isHost: false, invoke: () => Promise.reject(new Error('no host')) });

/** A host whose key-value store is a plain map, recording every call. */
function fakeHost(opts: { failOn?: string } = {}) {
  const file = new Map<string, unknown>();
  const calls: string[] = [];
  const invoke = vi.fn(async (cmd: string, args: object = {}) => {
    const { key, value, path } = args as { key?: string; value?: unknown; path?: string };
    calls.push(
      key === undefined
        ? cmd
        : `${cmd} ${key}${value === undefined ? '' : `=${JSON.stringify(value)}`}`,
    );
    if (path !== 'settings.json') throw new Error('only settings.json');
    if (opts.failOn === cmd) throw new Error('schijf vol');
    if (cmd === 'plugin:store|get') return file.has(key!) ? file.get(key!) : null;
    if (cmd === 'plugin:store|set') file.set(key!, value);
    if (cmd === 'plugin:store|delete') return file.delete(key!);
    return null;
  });
  return { file, calls, store: createSettingsStore({ isHost: true, invoke }) };
}

afterEach(() => vi.useRealTimers());

describe('in a browser', () => {
  it('keeps JSON under jabberden.setting. and reads back only what fits the record', async () => {
    const s = browserStore();
    s.set(SETTINGS.stageVolume, { volume: 0.4, muted: true });
    expect(localStorage.getItem('jabberden.setting.stage.volume')).toBe(
      '{"volume":0.4,"muted":true}',
    );
    expect(await s.get(SETTINGS.stageVolume)).toEqual({ volume: 0.4, muted: true });

    for (const [text, setting] of [
      ['{"volume":3,"muted":true}', SETTINGS.stageVolume],
      ['"ja"', SETTINGS.mentionNotifications],
      ['{kapot', SETTINGS.runInBackground],
      ['2.5', SETTINGS.soundboardVolume],
    ] as const) {
      localStorage.setItem(`jabberden.setting.${setting.key}`, text);
      expect(await s.get(setting as typeof SETTINGS.stageVolume), text).toBeNull();
    }
    s.delete(SETTINGS.stageVolume);
    expect(localStorage.getItem('jabberden.setting.stage.volume')).toBeNull();
  });

  it('moves a setting kept under the former prefix once', async () => {
    localStorage.setItem('pellow.setting.soundboard.volume', '1.5');
    const s = browserStore();
    expect(await s.get(SETTINGS.soundboardVolume)).toBe(1.5);
    expect(localStorage.getItem('pellow.setting.soundboard.volume')).toBeNull();
    expect(localStorage.getItem('jabberden.setting.soundboard.volume')).toBe('1.5');
  });

  it('tells subscribers about changes', () => {
    const s = browserStore();
    const seen = vi.fn();
    const off = s.subscribe('notifications.mentions', seen);
    s.set(SETTINGS.mentionNotifications, true);
    s.set(SETTINGS.runInBackground, false);
    off();
    s.set(SETTINGS.mentionNotifications, false);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('inside the host', () => {
  it('hands every change to the host at once and saves settings.json once, 200 ms after the last', async () => {
    vi.useFakeTimers();
    const { store, calls, file } = fakeHost();
    store.set(SETTINGS.soundboardVolume, 0.5);
    await vi.advanceTimersByTimeAsync(150);
    store.set(SETTINGS.soundboardVolume, 0.8);
    store.set(SETTINGS.runInBackground, false);
    // The host sees the live value before the file is saved (it reads app.background on close).
    await vi.advanceTimersByTimeAsync(0);
    expect(file.get('app.background')).toBe(false);
    expect(await store.get(SETTINGS.soundboardVolume)).toBe(0.8);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(calls).not.toContain('plugin:store|save');
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual([
      'plugin:store|set soundboard.volume=0.5',
      'plugin:store|set soundboard.volume=0.8',
      'plugin:store|set app.background=false',
      'plugin:store|get soundboard.volume',
      'plugin:store|save',
    ]);
    expect(Object.fromEntries(file)).toEqual({ 'soundboard.volume': 0.8, 'app.background': false });
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls.filter((c) => c === 'plugin:store|save')).toHaveLength(1);
  });

  it('reads from the host, with values that break their record or failed reads as absent', async () => {
    const { store, file } = fakeHost();
    file.set('app.background', false);
    file.set('notifications.mentions', 'ja');
    expect(await store.get(SETTINGS.runInBackground)).toBe(false);
    expect(await store.get(SETTINGS.mentionNotifications)).toBeNull();
    expect(await store.get(SETTINGS.stageVolume)).toBeNull();

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const broken = fakeHost({ failOn: 'plugin:store|get' });
    expect(await broken.store.get(SETTINGS.runInBackground)).toBeNull();
    warn.mockRestore();
  });

  it('deletes through the host and never raises when writing fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ok = fakeHost();
    ok.file.set('stage.volume', { volume: 1, muted: false });
    ok.store.delete(SETTINGS.stageVolume);
    expect(await ok.store.get(SETTINGS.stageVolume)).toBeNull();
    await ok.store.flush();
    expect(ok.calls).toEqual([
      'plugin:store|delete stage.volume',
      'plugin:store|get stage.volume',
      'plugin:store|save',
    ]);
    expect(ok.file.has('stage.volume')).toBe(false);

    const failing = fakeHost({ failOn: 'plugin:store|save' });
    failing.store.set(SETTINGS.mentionNotifications, true);
    await expect(failing.store.flush()).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('settings: could not write settings.json', expect.any(Error));
    warn.mockRestore();
  });

  it('takes a record validator for settings defined by features', async () => {
    const volumes = defineSetting(
      'voice.volumes',
      (v): v is Record<string, number> =>
        typeof v === 'object' && v !== null && Object.values(v).every((n) => typeof n === 'number'),
    );
    const { store, file } = fakeHost();
    file.set('voice.volumes', { u1: 0.5, u2: 'hard' });
    expect(await store.get(volumes)).toBeNull();
    file.set('voice.volumes', { u1: 0.5 });
    expect(await store.get(volumes)).toEqual({ u1: 0.5 });
  });
});
