// Voice rooms.
import { z } from 'zod';
import { Identifier, text, Timestamp } from '../schema.ts';

export const VoiceParticipant = z.object({
  userId: Identifier,
  muted: z.boolean(),
  deafened: z.boolean(),
  joinedAt: Timestamp,
});

export const VoiceRoom = z.object({
  channelId: Identifier,
  participants: z.array(VoiceParticipant),
});
export type VoiceRoom = z.output<typeof VoiceRoom>;

/** Also the body of joining. */
export const VoiceSelfState = z.object({ muted: z.boolean(), deafened: z.boolean() });
export type VoiceSelfState = z.output<typeof VoiceSelfState>;

export const VoiceGrant = z.object({ url: text(), token: text(), room: text() });
export type VoiceGrant = z.output<typeof VoiceGrant>;

// Output types of the records above.
export type VoiceParticipant = z.output<typeof VoiceParticipant>;
