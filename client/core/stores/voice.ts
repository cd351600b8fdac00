import type { VoiceParticipant } from '@jabberden/contract';
import { createMapStore, setOwn } from './maps.ts';
import type { CoreStoreHooks } from './hooks.ts';

// Who is in which channel's voice room, as the service reports it.

interface VoiceRoomsState {
  rooms: Record<string, VoiceParticipant[]>;
}

const maps = createMapStore<VoiceRoomsState>({ rooms: {} });

export const voiceRoomsStore = maps.store;

const NONE: readonly VoiceParticipant[] = Object.freeze([]);

export const voiceStoreHooks: CoreStoreHooks = {
  name: 'voice',
  applyReady(snapshot) {
    const rooms: Record<string, VoiceParticipant[]> = {};
    for (const room of snapshot.voice) setOwn(rooms, room.channelId, room.participants);
    maps.replace({ rooms });
  },
  applyEvent(event) {
    if (event.type === 'voice.updated')
      maps.set('rooms', event.voice.channelId, event.voice.participants);
    else if (event.type === 'channel.deleted') maps.remove('rooms', event.channelId);
  },
  reset: maps.reset,
};

/** The room a user is in: the first (in map order) that lists them, or null. */
export function voiceRoomOf(
  rooms: Record<string, readonly VoiceParticipant[]>,
  userId: string,
): string | null {
  for (const [channelId, list] of Object.entries(rooms))
    if (list.some((p) => p.userId === userId)) return channelId;
  return null;
}

/** The participants of a channel's room; an empty list when nobody is there. */
export function participantsOf(
  rooms: Record<string, readonly VoiceParticipant[]>,
  channelId: string,
): readonly VoiceParticipant[] {
  return rooms[channelId] ?? NONE;
}
