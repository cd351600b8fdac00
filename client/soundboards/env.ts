import type { Soundboard, Sound } from '@jabberden/contract';
import { createContext, useContext } from 'react';
import type { AudioPort } from '../core/audio.ts';
import type { SoundPlayer } from './player.ts';

// What the soundboard section works with besides the core stores and the API
// client; the page's own is made in page.ts, tests hand in their own.

/** Board and sound management; absent until the management screens are there. */
export interface SoundboardManagement {
  manage(channelId: string, boardId: string | null): void;
  makeBoard(channelId: string): void;
  addSound(boardId: string, file?: File): void;
  editSound(sound: Sound): void;
  deleteSound(sound: Sound): void;
}

export interface SoundboardEnv {
  player: SoundPlayer;
  audio(): AudioPort | null;
  /** Stores the local soundboard volume (0 to 2). */
  saveVolume(volume: number): void;
  openChannel(channelId: string): void;
  /** The player's monotonic clock (ms). */
  now(): number;
  management: SoundboardManagement | null;
}

export const SoundboardEnvContext = createContext<SoundboardEnv | null>(null);

export function useSoundboardEnv(): SoundboardEnv {
  const env = useContext(SoundboardEnvContext);
  if (!env) throw new Error('the soundboard section needs its environment');
  return env;
}

export type { Soundboard };
