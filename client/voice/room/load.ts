import type { CreateVoiceRoom } from './types.ts';

// The room client is a large library, so it is read only when voice is first
// needed (or shortly after start, ahead of time). A failed load is forgotten,
// so the next join tries again.

export type RoomLoader = () => Promise<CreateVoiceRoom>;

export function roomLoader(audioContext: () => AudioContext): RoomLoader {
  let loading: Promise<CreateVoiceRoom> | null = null;
  return () => {
    loading ??= Promise.all([import('livekit-client'), import('./livekit.ts')]).then(
      ([lib, client]) => client.createLiveKitRooms(lib, audioContext),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    return loading;
  };
}
