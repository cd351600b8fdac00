import { createChoosingRooms } from './choose.ts';
import type { CreateVoiceRoom } from './types.ts';

// The room clients are read only when voice is first needed (or shortly after
// start, ahead of time); the LiveKit library, which is large, only when a grant
// names a LiveKit server. A failed load is forgotten, so the next join tries again.

export type RoomLoader = () => Promise<CreateVoiceRoom>;

function once<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () => {
    loading ??= load().catch((error: unknown) => {
      loading = null;
      throw error;
    });
    return loading;
  };
}

export function roomLoader(audioContext: () => AudioContext): RoomLoader {
  const livekit = once(() =>
    Promise.all([import('livekit-client'), import('./livekit.ts')]).then(([lib, client]) =>
      client.createLiveKitRooms(lib, audioContext),
    ),
  );
  const mesh = once(() => import('./mesh.ts').then((m) => m.createPlatformMeshRooms()));
  return once(async () => {
    // The mesh client is small: read it ahead as well.
    mesh().catch(() => {});
    return createChoosingRooms({ mesh, livekit });
  });
}
