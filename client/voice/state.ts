import type { ConnectionQualityLevel } from './room/types.ts';
import type { DeviceList, MicProblem } from './mic.ts';
import { NO_DEVICES } from './mic.ts';
import { DEFAULT_SETTINGS, INITIAL_SELF, type SelfState, type VoiceSettings } from './settings.ts';

// The voice session's observable state and the rules derived from it.

export type JoinProblem =
  | { kind: 'microphone'; problem: MicProblem }
  | { kind: 'server'; code: string; message: string }
  | { kind: 'unreachable' };

export type Connection =
  | { phase: 'idle' }
  | { phase: 'joining'; channelId: string }
  | { phase: 'connected'; channelId: string; quality: ConnectionQualityLevel }
  | { phase: 'reconnecting'; channelId: string }
  | { phase: 'lost'; channelId: string; rejoins: number }
  | { phase: 'replaced'; channelId: string }
  | { phase: 'failed'; channelId: string; problem: JoinProblem };

export type Phase = Connection['phase'];

export type MicState =
  | { state: 'off' }
  | { state: 'starting' }
  | { state: 'on' }
  | { state: 'error'; problem: MicProblem };

export interface ShortcutAnswer {
  pushToTalk: boolean;
  toggleMute: boolean;
  toggleDeafen: boolean;
}

export interface VoiceState {
  connection: Connection;
  self: SelfState;
  pushToTalkHeld: boolean;
  settings: VoiceSettings;
  loaded: boolean;
  volumes: Readonly<Record<string, number>>;
  mic: MicState;
  devices: DeviceList;
  monitor: boolean;
  testing: boolean;
  shortcuts: ShortcutAnswer | null;
  playbackBlocked: boolean;
  roomPanel: { open: boolean; focusUserId: string | null };
}

export const initialVoiceState = (): VoiceState => ({
  connection: { phase: 'idle' },
  self: INITIAL_SELF,
  pushToTalkHeld: false,
  settings: DEFAULT_SETTINGS,
  loaded: false,
  volumes: {},
  mic: { state: 'off' },
  devices: NO_DEVICES,
  monitor: false,
  testing: false,
  shortcuts: null,
  playbackBlocked: false,
  roomPanel: { open: false, focusUserId: null },
});

/** The channel of the room this client is about, in every phase but `idle`. */
export function roomChannel(c: Connection): string | null {
  return c.phase === 'idle' ? null : c.channelId;
}

/** The channel this client holds on to (tray, entering, soundboard, stage go by it). */
export function heldChannel(c: Connection): string | null {
  switch (c.phase) {
    case 'joining':
    case 'connected':
    case 'reconnecting':
    case 'lost':
      return c.channelId;
    default:
      return null;
  }
}

/** In a room or on the way there: the microphone is needed. */
export const phaseWantsMic = (phase: Phase): boolean =>
  phase === 'joining' || phase === 'connected' || phase === 'reconnecting';

/**
 * Whether activating a channel should join its room: not when voice is off on
 * this service (meta not there yet counts as on), nor when already holding it.
 */
export function shouldEnter(
  c: Connection,
  channelId: string,
  voiceFeature: boolean | undefined,
): boolean {
  if (voiceFeature === false) return false;
  return heldChannel(c) !== channelId;
}

export const REJOIN_LIMIT = 3;
const REJOIN_DELAYS_MS = [2000, 8000, 20000] as const;

/** How long after entering `lost` with n rejoins the next attempt may come. */
export function rejoinDelayMs(rejoins: number): number {
  return REJOIN_DELAYS_MS[Math.min(rejoins, REJOIN_DELAYS_MS.length - 1)] ?? 20000;
}
