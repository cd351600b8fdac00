import type { EventOf, Message, StageState } from '@jabberden/contract';

// The two ordering rules of realtime state: a stage state carries a revision,
// a message's reactions carry the time of their change. Late arrivals of older
// state never replace newer state.

/** Whether a stage state may replace the one held: only with a greater revision. */
export function isNewerStage(held: StageState | undefined, incoming: StageState): boolean {
  return held === undefined || incoming.rev > held.rev;
}

/**
 * The message with the reactions of a `reactions.updated`, or the same
 * message when the event is older than it. An equal time replaces.
 */
export function withReactions(message: Message, event: EventOf<'reactions.updated'>): Message {
  if (event.messageId !== message.id || event.updatedAt < message.updatedAt) return message;
  return { ...message, reactions: event.reactions, updatedAt: event.updatedAt };
}
