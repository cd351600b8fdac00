import { Identifier } from '@jabberden/contract';
import { schemaSetting } from '../core/settings/index.ts';

// The voice settings record and how stored values are read: every field that
// is missing or invalid takes its own default, so one bad field never costs
// the member the rest of their choices.

export const QUALITIES = ['spraak', 'studio', 'max'] as const;
export type Quality = (typeof QUALITIES)[number];

export const NOISE_MODES = ['off', 'speex', 'rnnoise'] as const;
export type NoiseMode = (typeof NOISE_MODES)[number];

export const EFFECT_IDS = [
  'none',
  'helium',
  'reus',
  'geit',
  'robot',
  'radio',
  'telefoon',
  'megafoon',
  'kathedraal',
  'echo',
  'dronken',
] as const;
export type EffectId = (typeof EFFECT_IDS)[number];

export type Activation = 'voice' | 'ptt';

export interface VoiceShortcuts {
  pushToTalk: string | null;
  toggleMute: string | null;
  toggleDeafen: string | null;
}

export interface VoiceSettings {
  inputDeviceId: string | null;
  outputDeviceId: string | null;
  quality: Quality;
  noiseSuppression: Record<Quality, NoiseMode>;
  activation: Activation;
  sensitivityDb: number;
  shortcuts: VoiceShortcuts;
  effect: EffectId;
}

export interface SelfState {
  muted: boolean;
  deafened: boolean;
  mutedBeforeDeafen: boolean;
}

/** What is stored under `voice`: the settings with the self state. */
export type StoredVoice = VoiceSettings & SelfState;

export const SENSITIVITY_MIN_DB = -70;
export const SENSITIVITY_MAX_DB = -10;
export const DEVICE_ID_MAX = 512;
export const SHORTCUT_MAX = 64;
export const VOLUME_MAX = 2;

const DEFAULT_NOISE: Record<Quality, NoiseMode> = { spraak: 'rnnoise', studio: 'off', max: 'off' };

export const DEFAULT_SETTINGS: VoiceSettings = {
  inputDeviceId: null,
  outputDeviceId: null,
  quality: 'spraak',
  noiseSuppression: DEFAULT_NOISE,
  activation: 'voice',
  sensitivityDb: -48,
  shortcuts: { pushToTalk: null, toggleMute: null, toggleDeafen: null },
  effect: 'none',
};

export const INITIAL_SELF: SelfState = { muted: false, deafened: false, mutedBeforeDeafen: false };

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const oneOf = <T extends string>(list: readonly T[], v: unknown, fallback: T): T =>
  typeof v === 'string' && (list as readonly string[]).includes(v) ? (v as T) : fallback;
const textOrNull = (v: unknown, max: number, fallback: string | null): string | null => {
  if (v === null) return null;
  return typeof v === 'string' && v.length >= 1 && v.length <= max ? v : fallback;
};
const bool = (v: unknown): boolean => v === true;

function readNoise(v: unknown): Record<Quality, NoiseMode> {
  // An earlier form stored one switch for the speech profile.
  if (typeof v === 'boolean') return { ...DEFAULT_NOISE, spraak: v ? 'rnnoise' : 'off' };
  const o = isObject(v) ? v : {};
  return {
    spraak: oneOf(NOISE_MODES, o.spraak, DEFAULT_NOISE.spraak),
    studio: oneOf(NOISE_MODES, o.studio, DEFAULT_NOISE.studio),
    max: oneOf(NOISE_MODES, o.max, DEFAULT_NOISE.max),
  };
}

function readShortcuts(v: unknown): VoiceShortcuts {
  const o = isObject(v) ? v : {};
  return {
    pushToTalk: textOrNull(o.pushToTalk, SHORTCUT_MAX, null),
    toggleMute: textOrNull(o.toggleMute, SHORTCUT_MAX, null),
    toggleDeafen: textOrNull(o.toggleDeafen, SHORTCUT_MAX, null),
  };
}

/** Reads a stored `voice` value; anything unreadable gives the defaults. */
export function readStoredVoice(value: unknown): StoredVoice {
  const o = isObject(value) ? value : {};
  const s = o.sensitivityDb;
  return {
    inputDeviceId: textOrNull(o.inputDeviceId, DEVICE_ID_MAX, null),
    outputDeviceId: textOrNull(o.outputDeviceId, DEVICE_ID_MAX, null),
    quality: oneOf(QUALITIES, o.quality, DEFAULT_SETTINGS.quality),
    noiseSuppression: readNoise(o.noiseSuppression),
    activation: oneOf<Activation>(['voice', 'ptt'], o.activation, DEFAULT_SETTINGS.activation),
    sensitivityDb:
      typeof s === 'number' &&
      Number.isFinite(s) &&
      s >= SENSITIVITY_MIN_DB &&
      s <= SENSITIVITY_MAX_DB
        ? s
        : DEFAULT_SETTINGS.sensitivityDb,
    shortcuts: readShortcuts(o.shortcuts),
    effect: oneOf(EFFECT_IDS, o.effect, DEFAULT_SETTINGS.effect),
    muted: bool(o.muted),
    deafened: bool(o.deafened),
    mutedBeforeDeafen: bool(o.mutedBeforeDeafen),
  };
}

/** Reads stored per-member volumes; only entries that differ from the default survive. */
export function readVolumes(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!isObject(value)) return out;
  for (const [key, v] of Object.entries(value)) {
    if (!Identifier.safeParse(key).success) continue; // volumes are keyed by user id
    if (typeof v !== 'number' || !Number.isFinite(v) || v < 0 || v > VOLUME_MAX || v === 1)
      continue;
    out[key] = v;
  }
  return out;
}

/** Clamps a member volume to its range; a value that is not a number is the default. */
export function clampVolume(volume: number): number {
  if (!Number.isFinite(volume)) return 1;
  return Math.min(VOLUME_MAX, Math.max(0, volume));
}

// The reader never fails: the settings store's record check is the reading rule itself.
const always = <T>(read: (v: unknown) => T) => ({
  safeParse: (v: unknown) => ({ success: true as const, data: read(v) }),
});

export const VOICE_SETTING = schemaSetting('voice', always(readStoredVoice));
export const VOLUMES_SETTING = schemaSetting('voice.volumes', always(readVolumes));
