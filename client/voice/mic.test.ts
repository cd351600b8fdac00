import { describe, expect, it } from 'vitest';
import { buildDeviceList, effectiveInput, micConfig, MicrophoneError, problemOf } from './mic.ts';
import { DEFAULT_SETTINGS } from './settings.ts';

describe('the device list', () => {
  it('skips ids standing for the defaults, empty and repeated ids; numbers unlabelled devices per kind', () => {
    const list = buildDeviceList([
      { kind: 'audioinput', deviceId: 'default', label: 'Standaard' },
      { kind: 'audioinput', deviceId: 'communications', label: 'Communicatie' },
      { kind: 'audioinput', deviceId: '', label: 'x' },
      { kind: 'audioinput', deviceId: 'a', label: '  Headset  ' },
      { kind: 'audioinput', deviceId: 'a', label: 'again' },
      { kind: 'audioinput', deviceId: 'b', label: '' },
      { kind: 'audiooutput', deviceId: 'o', label: '' },
      { kind: 'videoinput', deviceId: 'cam', label: 'Camera' },
    ]);
    expect(list).toEqual({
      inputs: [
        { id: 'a', label: 'Headset' },
        { id: 'b', label: 'Microfoon 2' },
      ],
      outputs: [{ id: 'o', label: 'Uitvoer 1' }],
      labelled: true,
    });
  });

  it('is not labelled before the member allowed the microphone', () => {
    expect(buildDeviceList([{ kind: 'audioinput', deviceId: 'a', label: '' }]).labelled).toBe(
      false,
    );
  });
});

describe('the effective input', () => {
  const labelled = buildDeviceList([{ kind: 'audioinput', deviceId: 'a', label: 'A' }]);
  const unlabelled = buildDeviceList([{ kind: 'audioinput', deviceId: 'a', label: '' }]);

  it.each([
    ['no choice', labelled, null, { deviceId: null, fallback: false }],
    ['a present choice', labelled, 'a', { deviceId: 'a', fallback: false }],
    ['a missing choice', labelled, 'gone', { deviceId: null, fallback: true }],
    [
      'a choice that cannot be judged yet',
      unlabelled,
      'gone',
      { deviceId: 'gone', fallback: false },
    ],
  ] as const)('%s', (_name, list, chosen, out) => {
    expect(effectiveInput(list, chosen)).toEqual(out);
  });
});

describe('the microphone config', () => {
  const base = {
    settings: DEFAULT_SETTINGS,
    devices: buildDeviceList([]),
    muted: false,
    deafened: false,
    pushToTalkHeld: false,
    monitor: false,
    testing: false,
  };

  it.each([
    ['voice activation', {}, true],
    ['muted', { muted: true }, false],
    ['deafened', { deafened: true }, false],
    [
      'push-to-talk, key up',
      { settings: { ...DEFAULT_SETTINGS, activation: 'ptt' as const } },
      false,
    ],
    [
      'push-to-talk, key held',
      { settings: { ...DEFAULT_SETTINGS, activation: 'ptt' as const }, pushToTalkHeld: true },
      true,
    ],
    [
      'push-to-talk held but muted',
      {
        settings: { ...DEFAULT_SETTINGS, activation: 'ptt' as const },
        pushToTalkHeld: true,
        muted: true,
      },
      false,
    ],
  ])('the send path with %s', (_name, over, open) => {
    expect(micConfig({ ...base, ...over }).open).toBe(open);
  });

  it('takes the noise filter of the chosen profile and monitors for the test as well', () => {
    const c = micConfig({
      ...base,
      settings: { ...DEFAULT_SETTINGS, quality: 'studio' },
      testing: true,
    });
    expect(c).toMatchObject({
      quality: 'studio',
      noiseFilter: 'off',
      monitor: true,
      thresholdDb: -48,
    });
  });
});

describe('microphone errors', () => {
  it('carry their problem in the message and are recognised', () => {
    const e = new MicrophoneError('busy', new Error('NotReadableError'));
    expect(e.message).toBe('microphone: busy');
    expect(problemOf(e)).toBe('busy');
    expect(problemOf(new Error('x'))).toBeNull();
    expect(problemOf({ problem: 'weird' })).toBeNull();
  });
});
