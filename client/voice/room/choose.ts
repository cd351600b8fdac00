import { meshSignalPath } from '@jabberden/contract';
import type { Quality } from '../settings.ts';
import type { CreateVoiceRoom, VoiceRoom, VoiceRoomCallbacks } from './types.ts';

// The session makes its room before the grant says which media path it is on,
// so the room picks its client when it is connected: the service's own
// signalling address means the mesh, any other address a LiveKit server.

/** Whether a grant's address is the development service's own signalling socket. */
export function isMeshAddress(url: string): boolean {
  try {
    const u = new URL(url);
    return (u.protocol === 'ws:' || u.protocol === 'wss:') && u.pathname === meshSignalPath;
  } catch {
    return false;
  }
}

export interface RoomClients {
  mesh(): Promise<CreateVoiceRoom>;
  livekit(): Promise<CreateVoiceRoom>;
}

export function createChoosingRooms(clients: RoomClients): CreateVoiceRoom {
  return (callbacks: VoiceRoomCallbacks): VoiceRoom => {
    let inner: VoiceRoom | null = null;
    let left = false;
    let used = false;
    return {
      async connect(url, token) {
        if (used) throw new Error('voice: this room was already connected');
        used = true;
        const create = await (isMeshAddress(url) ? clients.mesh() : clients.livekit());
        if (left) throw new Error('voice: left before the room was connected');
        inner = create(callbacks);
        await inner.connect(url, token);
      },
      async publish(track: MediaStreamTrack, quality: Quality, muted: boolean) {
        if (!inner) throw new Error('voice: publishing before the room is connected');
        await inner.publish(track, quality, muted);
      },
      async setMuted(muted: boolean) {
        await inner?.setMuted(muted);
      },
      async disconnect() {
        left = true;
        if (inner) await inner.disconnect();
        else callbacks.ended('client');
      },
    };
  };
}
