import { describe, expect, it } from 'vitest';
import { DEVICE_ID_MAX, SHORTCUT_MAX } from '../settings.ts';
import {
  inputChoice,
  MISSING_INPUT,
  outputChoice,
  storableDeviceId,
  storableShortcut,
} from './choices.ts';

const list = (labelled: boolean) => ({
  inputs: [{ id: 'mic-a', label: 'Headset' }],
  outputs: [{ id: 'out-a', label: 'Speakers' }],
  labelled,
});

describe('what a choice may store', () => {
  it.each([
    ['', null],
    ['x', 'x'],
    ['d'.repeat(DEVICE_ID_MAX), 'd'.repeat(DEVICE_ID_MAX)],
    ['d'.repeat(DEVICE_ID_MAX + 1), undefined],
  ])('device %#', (value, stored) => {
    expect(storableDeviceId(value)).toBe(stored);
  });

  it.each([
    [null, null],
    ['', undefined],
    ['k'.repeat(SHORTCUT_MAX), 'k'.repeat(SHORTCUT_MAX)],
    ['k'.repeat(SHORTCUT_MAX + 1), undefined],
  ])('shortcut %#', (text, stored) => {
    expect(storableShortcut(text)).toBe(stored);
  });
});

describe('the input choice', () => {
  it('offers the default first, then the devices', () => {
    const c = inputChoice(list(true), null);
    expect(c.options.map((o) => o.label)).toEqual(['Systeemstandaard', 'Headset']);
    expect(c.value).toBe('');
    expect(c.fellBack).toBe(false);
  });

  it('names a chosen device that is gone, once the list can tell', () => {
    const c = inputChoice(list(true), 'mic-gone');
    expect(c.fellBack).toBe(true);
    expect(c.options.at(-1)).toEqual({ value: 'mic-gone', label: MISSING_INPUT });
    expect(c.value).toBe('mic-gone');
  });

  it('does not call a device gone while the list has no labels', () => {
    const c = inputChoice(list(false), 'mic-gone');
    expect(c.fellBack).toBe(false);
    expect(c.options.some((o) => o.label === MISSING_INPUT)).toBe(false);
  });

  it('does not offer a device whose id could not be stored', () => {
    const long = {
      inputs: [{ id: 'x'.repeat(DEVICE_ID_MAX + 1), label: 'Lang' }],
      outputs: [],
      labelled: true,
    };
    expect(inputChoice(long, null).options[1]!.disabled).toBe(true);
  });
});

describe('the output choice', () => {
  it('shows an unlisted chosen output as the default', () => {
    expect(outputChoice(list(true), 'out-gone').value).toBe('');
    expect(outputChoice(list(true), 'out-a').value).toBe('out-a');
  });
});
