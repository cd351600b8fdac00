import type { Message } from '@jabberden/contract';
import { createContext, useCallback, useContext, useRef } from 'react';
import { api } from '../../core/api/index.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import { decideReaction } from './rules.ts';

// A message view's reaction calls. The chips change only with `reactions.updated`: the
// answer of a call is just Ok.

export interface ReactionCalls {
  add(messageId: string, emoji: string): Promise<unknown>;
  remove(messageId: string, emoji: string): Promise<unknown>;
}

const pageCalls: ReactionCalls = {
  add: (id, emoji) => api('reactions.add', { params: { id, emoji } }),
  remove: (id, emoji) => api('reactions.remove', { params: { id, emoji } }),
};

/** The page's routes unless a test hands in others. */
export const ReactionCallsContext = createContext<ReactionCalls>(pageCalls);

export interface ReactionActions {
  /** A chip: the member's own reaction goes, any other is added. */
  toggle(emoji: string): void;
  /** A pick: added unless it is the member's already. */
  add(emoji: string): void;
}

export function useReactions(message: Message, meId: string | null): ReactionActions {
  const calls = useContext(ReactionCallsContext);
  // Per message view: the emoji whose call is under way. They go with the view.
  const inFlight = useRef(new Set<string>());
  const latest = useRef(message);
  latest.current = message;

  const run = useCallback(
    (mode: 'toggle' | 'add', input: string) => {
      const { id, reactions } = latest.current;
      const decision = decideReaction(mode, input, reactions, meId, inFlight.current);
      if (decision.kind === 'refused') {
        toast.error({ title: decision.message });
        return;
      }
      if (decision.kind === 'none') return;
      const { emoji } = decision;
      inFlight.current.add(emoji);
      const call = decision.kind === 'add' ? calls.add : calls.remove;
      call(id, emoji)
        .catch((failure: unknown) => void toast.error({ failure }))
        .finally(() => inFlight.current.delete(emoji));
    },
    [calls, meId],
  );
  return {
    toggle: useCallback((emoji: string) => run('toggle', emoji), [run]),
    add: useCallback((emoji: string) => run('add', emoji), [run]),
  };
}
