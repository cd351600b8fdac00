import { limits, ReactionEmoji, type Reaction } from '@jabberden/contract';
import { joinNames } from '../../core/members/names.ts';

// What a click on a reaction chip or a pick from the picker does to a message's reactions.

/** The contract's own wording for a text that is not one known emoji (too long ones included). */
export const NOT_AN_EMOJI: string = (() => {
  const r = ReactionEmoji.safeParse('x');
  return r.success ? '' : (r.error.issues[0]?.message ?? '');
})();

export const isMine = (reaction: Reaction, meId: string | null): boolean =>
  meId !== null && reaction.userIds.includes(meId);

/** Room for one more distinct emoji on the message. */
export const canAddReaction = (reactions: readonly Reaction[]): boolean =>
  reactions.length < limits.reactionsPerMessage;

export type ReactionDecision =
  | { kind: 'refused'; message: string }
  | { kind: 'none' }
  | { kind: 'add' | 'remove'; emoji: string };

/**
 * `toggle` (a chip) removes the member's own reaction and adds any other; `add` (a pick)
 * never removes. A call already under way for the same emoji wins over a second one.
 */
export function decideReaction(
  mode: 'toggle' | 'add',
  input: string,
  reactions: readonly Reaction[],
  meId: string | null,
  inFlight: ReadonlySet<string>,
): ReactionDecision {
  const parsed = ReactionEmoji.safeParse(input);
  if (!parsed.success) return { kind: 'refused', message: NOT_AN_EMOJI };
  const emoji = parsed.data;
  const existing = reactions.find((r) => r.emoji === emoji);
  const mine = existing !== undefined && isMine(existing, meId);
  if (mode === 'add' && mine) return { kind: 'none' };
  if (inFlight.has(emoji)) return { kind: 'none' };
  return { kind: mine ? 'remove' : 'add', emoji };
}

/** "Bas reageerde met 👍", "Bas en Ik reageerden met 👍". */
export function reactionTooltip(names: readonly string[], emoji: string): string {
  const verb = names.length > 1 ? 'reageerden' : 'reageerde';
  return `${joinNames(names)} ${verb} met ${emoji}`;
}

/** "👍 2: Bas en Ik". */
export function reactionLabel(reaction: Reaction, names: readonly string[]): string {
  return `${reaction.emoji} ${reaction.count}: ${joinNames(names)}`;
}
