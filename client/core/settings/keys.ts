import { defineSetting } from './store.ts';

// The settings the client core knows the records of. Feature code defines its
// own (`voice`, `voice.volumes`) next to their records with defineSetting or
// schemaSetting.

const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';
const isNumberIn =
  (min: number, max: number) =>
  (v: unknown): v is number =>
    typeof v === 'number' && Number.isFinite(v) && v >= min && v <= max;

interface StageVolume {
  volume: number;
  muted: boolean;
}

const isStageVolume = (v: unknown): v is StageVolume => {
  const s = v as Partial<StageVolume> | null;
  return typeof s === 'object' && s !== null && isNumberIn(0, 1)(s.volume) && isBoolean(s.muted);
};

export const SETTINGS = {
  /** Absent means false. */
  mentionNotifications: defineSetting('notifications.mentions', isBoolean),
  /** Absent means true: closing the window keeps the program in the tray. The host reads it too. */
  runInBackground: defineSetting('app.background', isBoolean),
  soundboardVolume: defineSetting('soundboard.volume', isNumberIn(0, 2)),
  stageVolume: defineSetting('stage.volume', isStageVolume),
} as const;
