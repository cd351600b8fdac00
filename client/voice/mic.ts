import type { EffectId, NoiseMode, Quality, VoiceSettings } from './settings.ts';

// The controller's side of the microphone: what the pipeline is handed, the
// problems it can report, and the device list with the fallback rule.

export const MIC_PROBLEMS = ['denied', 'missing', 'busy', 'unsupported', 'failed'] as const;
export type MicProblem = (typeof MIC_PROBLEMS)[number];

/** A capture failure, carrying its problem. */
export class MicrophoneError extends Error {
  override readonly name = 'MicrophoneError';
  constructor(
    readonly problem: MicProblem,
    override readonly cause?: unknown,
  ) {
    super(`microphone: ${problem}`);
  }
}

/** The microphone problem an error carries, or null. */
export function problemOf(error: unknown): MicProblem | null {
  const p = (error as { problem?: unknown } | null)?.problem;
  return typeof p === 'string' && (MIC_PROBLEMS as readonly string[]).includes(p)
    ? (p as MicProblem)
    : null;
}

/** Shown when a running pipeline fails. */
export const MIC_PROBLEM_TOASTS: Record<MicProblem, string> = {
  denied: 'Jabberden mag je microfoon niet meer gebruiken.',
  missing: 'Die microfoon is er niet (meer).',
  busy: 'Je microfoon is bezet door een andere app.',
  unsupported: 'Deze omgeving kan geen microfoon openen.',
  failed: 'Je microfoon deed iets onverwachts. Probeer een andere, of opnieuw.',
};

export interface MicConfig {
  deviceId: string | null;
  quality: Quality;
  noiseFilter: NoiseMode;
  effect: EffectId;
  pushToTalk: boolean;
  thresholdDb: number;
  open: boolean;
  monitor: boolean;
}

/** The microphone pipeline as the controller uses it. */
export interface MicPath {
  configure(config: MicConfig, options?: { recapture?: boolean }): Promise<void>;
  /** The output track; a profile change between mono and stereo makes a new one. */
  readonly track: MediaStreamTrack;
  onLost(callback: (() => void) | null): void;
  inputLevelDb(): number;
  sentLevelDb(): number;
  stop(): void;
  readonly fellBack: boolean;
}

export interface AudioDevice {
  id: string;
  label: string;
}

export interface DeviceList {
  inputs: AudioDevice[];
  outputs: AudioDevice[];
  labelled: boolean;
}

export const NO_DEVICES: DeviceList = { inputs: [], outputs: [], labelled: false };

/** A device as the platform lists it. */
export interface PlatformDevice {
  kind: string;
  deviceId: string;
  label: string;
}

// These ids stand for the system's defaults, which "Systeemstandaard" already is.
const SYSTEM_IDS = new Set(['default', 'communications']);

export function buildDeviceList(devices: readonly PlatformDevice[]): DeviceList {
  const pick = (kind: string, name: string): AudioDevice[] => {
    const seen = new Set<string>();
    const out: AudioDevice[] = [];
    for (const d of devices) {
      if (d.kind !== kind || !d.deviceId || SYSTEM_IDS.has(d.deviceId) || seen.has(d.deviceId))
        continue;
      seen.add(d.deviceId);
      out.push({ id: d.deviceId, label: d.label.trim() || `${name} ${out.length + 1}` });
    }
    return out;
  };
  const inputs = pick('audioinput', 'Microfoon');
  return {
    inputs,
    outputs: pick('audiooutput', 'Uitvoer'),
    labelled: devices.some((d) => d.kind === 'audioinput' && d.label.trim() !== ''),
  };
}

export interface EffectiveInput {
  deviceId: string | null;
  fallback: boolean;
}

/** The device to capture: the chosen one while it is there (or cannot be judged yet), else the default. */
export function effectiveInput(list: DeviceList, chosen: string | null): EffectiveInput {
  if (chosen === null) return { deviceId: null, fallback: false };
  if (!list.labelled || list.inputs.some((d) => d.id === chosen))
    return { deviceId: chosen, fallback: false };
  return { deviceId: null, fallback: true };
}

export function micConfig(input: {
  settings: VoiceSettings;
  devices: DeviceList;
  muted: boolean;
  deafened: boolean;
  pushToTalkHeld: boolean;
  monitor: boolean;
  testing: boolean;
}): MicConfig {
  const { settings } = input;
  const pushToTalk = settings.activation === 'ptt';
  return {
    deviceId: effectiveInput(input.devices, settings.inputDeviceId).deviceId,
    quality: settings.quality,
    noiseFilter: settings.noiseSuppression[settings.quality],
    effect: settings.effect,
    pushToTalk,
    thresholdDb: settings.sensitivityDb,
    open: !input.muted && !input.deafened && (!pushToTalk || input.pushToTalkHeld),
    monitor: input.monitor || input.testing,
  };
}
