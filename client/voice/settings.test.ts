import { describe, expect, it } from 'vitest';
import { clampVolume, DEFAULT_SETTINGS, readStoredVoice, readVolumes } from './settings.ts';

describe('reading voice.volumes', () => {
  const key64 = 'u'.repeat(64);
  const key65 = 'u'.repeat(65);

  it('keeps only finite volumes from 0 to 2 other than 1, under user-id keys', () => {
    expect(
      readVolumes({
        quiet: 0,
        loud: 2,
        half: 0.5,
        same: 1,
        over: 2.5,
        below: -0.1,
        text: '0.5',
        nan: Number.NaN,
        [key64]: 0.7,
        [key65]: 0.7,
        '': 0.3,
      }),
    ).toEqual({ quiet: 0, loud: 2, half: 0.5, [key64]: 0.7 });
  });

  it.each([null, 'x', 3, [0.5], undefined])('%j reads as empty', (value) => {
    expect(readVolumes(value)).toEqual({});
  });
});

describe('clampVolume', () => {
  it.each([
    [2, 2],
    [2.01, 2],
    [0, 0],
    [-1, 0],
    [Number.POSITIVE_INFINITY, 1],
  ])('%s → %s', (v, out) => expect(clampVolume(v)).toBe(out));
});

describe('reading voice', () => {
  it('gives all defaults for a value that is not a record', () => {
    for (const v of [null, 'voice', 7, []])
      expect(readStoredVoice(v)).toEqual({
        ...DEFAULT_SETTINGS,
        muted: false,
        deafened: false,
        mutedBeforeDeafen: false,
      });
  });

  it('an invalid field takes its default while the others keep their stored values', () => {
    const read = readStoredVoice({
      quality: 'ultra',
      activation: 'ptt',
      effect: 'geit',
      inputDeviceId: 'mic-2',
      muted: true,
    });
    expect(read).toMatchObject({
      quality: 'spraak',
      activation: 'ptt',
      effect: 'geit',
      inputDeviceId: 'mic-2',
      muted: true,
    });
  });

  it.each([
    [-80, -48],
    [-70, -70],
    [-10, -10],
    [-9.5, -48],
    ['-30', -48],
  ])('sensitivityDb %j reads as %j', (stored, read) => {
    expect(readStoredVoice({ sensitivityDb: stored }).sensitivityDb).toBe(read);
  });

  it.each([
    [true, { spraak: 'rnnoise', studio: 'off', max: 'off' }],
    [false, { spraak: 'off', studio: 'off', max: 'off' }],
    [
      { spraak: 'speex', studio: 'loud', max: 'rnnoise' },
      { spraak: 'speex', studio: 'off', max: 'rnnoise' },
    ],
  ])('noiseSuppression %j', (stored, read) => {
    expect(readStoredVoice({ noiseSuppression: stored }).noiseSuppression).toEqual(read);
  });

  it('device ids take 1 to 512 characters or null', () => {
    expect(readStoredVoice({ inputDeviceId: 'd'.repeat(512) }).inputDeviceId).toHaveLength(512);
    expect(readStoredVoice({ inputDeviceId: 'd'.repeat(513) }).inputDeviceId).toBeNull();
    expect(readStoredVoice({ outputDeviceId: '' }).outputDeviceId).toBeNull();
  });

  it('each shortcut takes 1 to 64 characters or null, on its own', () => {
    const read = readStoredVoice({
      shortcuts: { pushToTalk: 'F'.repeat(64), toggleMute: 'F'.repeat(65), toggleDeafen: 'Ctrl+D' },
    });
    expect(read.shortcuts).toEqual({
      pushToTalk: 'F'.repeat(64),
      toggleMute: null,
      toggleDeafen: 'Ctrl+D',
    });
  });
});
