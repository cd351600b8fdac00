// Soundboards and sounds.
import { z } from 'zod';
import { ReactionEmoji } from '../emoji.ts';
import { limits } from '../limits.ts';
import { Identifier, int, queryNumber, text, Timestamp, trimmed } from '../schema.ts';

const SoundName = trimmed({ min: 1, max: limits.soundNameMax });
const SoundboardName = trimmed({ min: 1, max: limits.soundboardNameMax });
const SoundVolume = z.number().min(0).max(2);

export const Sound = z.object({
  id: Identifier,
  soundboardId: Identifier,
  name: SoundName,
  emoji: ReactionEmoji.nullable(),
  url: text(),
  durationMs: int({ min: 1 }),
  volume: SoundVolume,
  createdBy: Identifier.nullable(),
  createdAt: Timestamp,
  playCount: int({ min: 0 }),
});
export type Sound = z.output<typeof Sound>;

export const Soundboard = z.object({
  id: Identifier,
  channelId: Identifier.nullable(),
  name: SoundboardName,
  emoji: ReactionEmoji.nullable(),
  position: int(),
  createdBy: Identifier.nullable(),
  createdAt: Timestamp,
  sounds: z.array(Sound),
});
export type Soundboard = z.output<typeof Soundboard>;

export const SoundboardListQuery = z.object({ channelId: Identifier });
export const SoundboardList = z.object({ soundboards: z.array(Soundboard) });

export const SoundboardCreationBody = z.object({
  channelId: Identifier.nullable(),
  name: SoundboardName,
  emoji: ReactionEmoji.nullable().default(null),
});

export const SoundboardChangeBody = z.object({
  name: SoundboardName.optional(),
  emoji: ReactionEmoji.nullable().optional(),
  position: int({ min: 0 }).optional(),
});

const soundUploadMessages = {
  endBeforeStart: 'Het einde ligt voor het begin',
  tooLong: `Een geluid duurt hooguit ${limits.soundMaxDurationMs / 1000} seconden`,
} as const;

/** Text fields of a sound upload (multipart, the source file in part `file`). */
export const SoundUploadFields = z
  .object({
    name: SoundName,
    emoji: ReactionEmoji.optional(),
    startMs: queryNumber(int({ min: 0 })),
    endMs: queryNumber(int({ min: 1 })),
    volume: queryNumber(SoundVolume).default(1),
  })
  .superRefine((f, ctx) => {
    if (f.endMs <= f.startMs) {
      ctx.addIssue({
        code: 'custom',
        path: ['endMs'],
        message: soundUploadMessages.endBeforeStart,
      });
    } else if (f.endMs - f.startMs > limits.soundMaxDurationMs) {
      ctx.addIssue({ code: 'custom', path: ['endMs'], message: soundUploadMessages.tooLong });
    }
  });

export const SoundChangeBody = z.object({
  name: SoundName.optional(),
  emoji: ReactionEmoji.nullable().optional(),
  volume: SoundVolume.optional(),
  soundboardId: Identifier.optional(),
});

export const SoundPlayBody = z.object({ channelId: Identifier });

// Output types of the records above.
export type SoundboardListQuery = z.output<typeof SoundboardListQuery>;
export type SoundboardList = z.output<typeof SoundboardList>;
export type SoundboardCreationBody = z.output<typeof SoundboardCreationBody>;
export type SoundboardChangeBody = z.output<typeof SoundboardChangeBody>;
export type SoundUploadFields = z.output<typeof SoundUploadFields>;
export type SoundChangeBody = z.output<typeof SoundChangeBody>;
export type SoundPlayBody = z.output<typeof SoundPlayBody>;
