import type { StageState } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import { audio, onAudioPlugged, type AudioPort } from '../core/audio.ts';

// Which stage the member watches: the voice room's while in voice, else the
// one chosen to watch along, else none.

/** The channel chosen to watch without being in voice, or null. */
export const watchStore = createStore<{ channelId: string | null }>(() => ({ channelId: null }));

/** The channel whose stage is watched now (voice or watch-along), as the stage host decides it. */
export const watchedStore = createStore<{ channelId: string | null }>(() => ({ channelId: null }));

export const watchChannel = (channelId: string | null): void => watchStore.setState({ channelId });

/** The voice session as far as the stage cares: its phase and channel. */
export interface VoiceLink {
  phase: string;
  channelId: string | null;
}

/** Voice phases in which the member counts as in the room. */
const IN_VOICE = new Set(['joining', 'connected', 'reconnecting', 'lost']);

/** The voice channel that decides the watched stage, or null when not in voice. */
export function voiceChannelOf(voice: VoiceLink | null): string | null {
  return voice !== null && IN_VOICE.has(voice.phase) ? voice.channelId : null;
}

export function watchedChannel(voice: VoiceLink | null, watched: string | null): string | null {
  return voiceChannelOf(voice) ?? watched;
}

export interface OwnStartInput {
  /** The channel open on screen, or null. */
  openChannelId: string | null;
  /** The signed-in member, or null. */
  meId: string | null;
  inVoice: boolean;
  watched: string | null;
  before: StageState | undefined;
  after: StageState | undefined;
}

/** Whether the member's own start on the open channel's stage makes the member watch it. */
export function followsOwnStart(input: OwnStartInput): boolean {
  const { openChannelId, meId, inVoice, watched, before, after } = input;
  if (openChannelId === null || meId === null || inVoice || watched === openChannelId) return false;
  if (after === undefined || after === before || after.channelId !== openChannelId) return false;
  const current = after.current;
  if (current === null || current.id === before?.current?.id) return false;
  return after.updatedBy === meId;
}

/** The voice session as the stage host takes it (its `VoiceSource`). */
export interface VoiceFeed {
  current(): VoiceLink | null;
  subscribe(listener: () => void): () => void;
}

/**
 * The voice session through the core's audio seam, which the voice feature plugs at its
 * install; before that (or without voice) nobody is in a room.
 */
export function audioVoiceSource(port: () => AudioPort | null = audio): VoiceFeed {
  return {
    current() {
      const c = port()?.connection();
      return c ? { phase: c.phase, channelId: c.channelId ?? null } : null;
    },
    subscribe(listener) {
      let off = port()?.subscribe(listener) ?? null;
      const offPlugged = onAudioPlugged(() => {
        off?.();
        off = port()?.subscribe(listener) ?? null;
        listener();
      });
      return () => {
        off?.();
        offPlugged();
      };
    },
  };
}
