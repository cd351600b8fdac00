export { ADD_REACTION, ReactionBar, ReactionPickerButton } from './ReactionBar.tsx';
export { canAddReaction } from './rules.ts';
export { ReactionCallsContext, useReactions, type ReactionCalls } from './useReactions.ts';
