import type { VoiceParticipant } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import { registerCoreStore, withEntry, without } from './registry.ts';

// Who is in which channel's voice room, as the service reports it.

export interface VoiceRoomsState {
  rooms: Record<string, VoiceParticipant[]>;
}

const initial: VoiceRoomsState = { rooms: {} };

export const voiceRoomsStore = createStore<VoiceRoomsState>(() => initial);

const NONE: readonly VoiceParticipant[] = Object.freeze([]);

registerCoreStore({
  name: 'voice',
  applyReady(snapshot) {
    const rooms: Record<string, VoiceParticipant[]> = {};
    for (const room of snapshot.voice) rooms[room.channelId] = room.participants;
    voiceRoomsStore.setState({ rooms }, true);
  },
  applyEvent(event) {
    if (event.type === 'voice.updated') {
      const { channelId, participants } = event.voice;
      voiceRoomsStore.setState((s) => ({ rooms: withEntry(s.rooms, channelId, participants) }));
    } else if (event.type === 'channel.deleted') {
      voiceRoomsStore.setState((s) => {
        const rooms = without(s.rooms, event.channelId);
        return rooms === s.rooms ? s : { rooms };
      });
    }
  },
  reset: () => voiceRoomsStore.setState(initial, true),
});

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
