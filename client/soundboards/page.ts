import type { EventOf } from '@jabberden/contract';
import { audio } from '../core/audio.ts';
import { resolveAssetUrl } from '../core/api/index.ts';
import { serverNow } from '../core/gateway/index.ts';
import { log } from '../core/log.ts';
import { navigate, channelPath } from '../core/routing/location.ts';
import { meOf, sessionStore } from '../core/session/index.ts';
import { settings, SETTINGS } from '../core/settings/index.ts';
import { voiceRoomsStore } from '../core/stores/index.ts';
import { SoundCache, type DecodedSound } from './cache.ts';
import type { SoundboardEnv } from './env.ts';
import { soundLoader } from './load.ts';
import { SoundPlayer, type PlayerAudio, type SoundContext, type SoundNode } from './player.ts';
import { canHear } from './rules.ts';

// The page's soundboard playback: one cache and one player on the voice
// session's audio engine, fed `sound.played` through the core store hooks.

type Played = EventOf<'sound.played'>;
const playedListeners = new Set<(event: Played) => void>();

/** Hands a `sound.played` event to the player (the core store hooks call this). */
export function deliverPlayed(event: Played): void {
  for (const listener of [...playedListeners]) listener(event);
}

interface DecodingContext {
  decodeAudioData(bytes: ArrayBuffer): Promise<DecodedSound>;
}

const playerAudio = (): PlayerAudio | null => {
  const port = audio();
  if (!port) return null;
  const { engine } = port;
  return {
    context: () => engine.context() as SoundContext,
    bus: () => engine.bus('soundboard') as SoundNode,
    resume: () => engine.resume(),
    running: () => engine.running(),
  };
};

const now = () => performance.now();

export const soundCache = new SoundCache({
  now,
  load: soundLoader({
    resolve: (url) => resolveAssetUrl(sessionStore.getState().server, url),
    fetch: (input, init) => globalThis.fetch(input, init),
    decode: (bytes) => {
      const port = audio();
      if (!port) return Promise.reject(new Error('no audio engine'));
      return (port.engine.context() as DecodingContext).decodeAudioData(bytes);
    },
  }),
});

export const soundPlayer = new SoundPlayer({
  audio: playerAudio,
  cache: soundCache,
  serverNow,
  now,
  subscribe: (handler) => {
    playedListeners.add(handler);
    return () => void playedListeners.delete(handler);
  },
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  log: (message, error) => log.error(message, error),
});

/** Whether this member hears sounds played in a channel right now. */
export function pageCanHear(channelId: string): boolean {
  const port = audio();
  return canHear(
    {
      meId: meOf(sessionStore.getState())?.id ?? null,
      connection: port?.connection() ?? null,
      rooms: voiceRoomsStore.getState().rooms,
      engineDeafened: port?.engine.isDeafened() ?? false,
    },
    channelId,
  );
}

/** Applies the stored local volume to the soundboard bus. */
export async function restoreVolume(): Promise<void> {
  const stored = await settings.get(SETTINGS.soundboardVolume);
  if (stored !== null) audio()?.engine.setBusVolume('soundboard', stored);
}

export const pageEnv: SoundboardEnv = {
  player: soundPlayer,
  audio,
  saveVolume: (volume) => settings.set(SETTINGS.soundboardVolume, volume),
  openChannel: (channelId) => navigate(channelPath(channelId)),
  now,
  management: null,
};
