import { effectiveInput, type DeviceList } from '../mic.ts';
import { DEVICE_ID_MAX, SHORTCUT_MAX } from '../settings.ts';

// What the Audio settings offer and what a choice may store.

/** A device id as stored: null for the system default; undefined when it cannot be stored. */
export function storableDeviceId(value: string): string | null | undefined {
  if (value === '') return null;
  return value.length <= DEVICE_ID_MAX ? value : undefined;
}

/** A shortcut as stored; undefined when it cannot be stored. */
export function storableShortcut(text: string | null): string | null | undefined {
  if (text === null) return null;
  return text.length >= 1 && text.length <= SHORTCUT_MAX ? text : undefined;
}

export interface Option {
  value: string;
  label: string;
  disabled?: boolean;
}

export const MISSING_INPUT = 'Je gekozen microfoon (niet aangesloten)';

/** The "Invoer" choice: its options, the value shown, and whether the choice fell back. */
export function inputChoice(
  devices: DeviceList,
  chosen: string | null,
): { options: Option[]; value: string; fellBack: boolean } {
  const { fallback } = effectiveInput(devices, chosen);
  const options: Option[] = [
    { value: '', label: 'Systeemstandaard' },
    ...devices.inputs.map((d) => ({
      value: d.id,
      label: d.label,
      disabled: storableDeviceId(d.id) === undefined,
    })),
  ];
  if (fallback && chosen !== null) options.push({ value: chosen, label: MISSING_INPUT });
  return { options, value: chosen ?? '', fellBack: fallback };
}

/** The output choice; a chosen device that is not listed shows as the default. */
export function outputChoice(
  devices: DeviceList,
  chosen: string | null,
): { options: Option[]; value: string } {
  const options: Option[] = [
    { value: '', label: 'Systeemstandaard' },
    ...devices.outputs.map((d) => ({
      value: d.id,
      label: d.label,
      disabled: storableDeviceId(d.id) === undefined,
    })),
  ];
  const listed = chosen !== null && devices.outputs.some((d) => d.id === chosen);
  return { options, value: listed ? chosen : '' };
}

/** The text of the microphone test button. */
export function testButtonText(testing: boolean, labelled: boolean): string {
  if (testing) return 'Stop de test';
  return labelled ? 'Test je microfoon' : 'Toestaan en testen';
}
