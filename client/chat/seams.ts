import type { ReplyPreview } from '@jabberden/contract';

// Where the timeline and the composer meet. Each side registers what it does
// and calls the other through here, so either can be built, shown and tested
// without the other.

type Listener<A extends unknown[]> = (...args: A) => void;

function channel<A extends unknown[]>() {
  const listeners = new Set<Listener<A>>();
  return {
    emit: (...args: A): void => listeners.forEach((l) => l(...args)),
    on(listener: Listener<A>): () => void {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/**
 * A request that may come before its composer is there (a channel opened from the
 * list shows its composer a moment later): a composer that subscribes soon after
 * is handed the latest request once.
 */
function heldChannel(holdMs = 2000, now = () => Date.now()) {
  const inner = channel<[channelId: string]>();
  let held: { channelId: string; at: number } | null = null;
  return {
    emit(channelId: string): void {
      held = { channelId, at: now() };
      inner.emit(channelId);
    },
    on(listener: (channelId: string) => void): () => void {
      const off = inner.on(listener);
      const late = held;
      held = null;
      if (late && now() - late.at <= holdMs) queueMicrotask(() => listener(late.channelId));
      return off;
    },
  };
}

/** Asked of the composer of a channel. */
export const composerRequests = {
  /** Put the caret in the composer (after a channel opened with a focus request, a reply, a delete). */
  focus: heldChannel(),
  /** The timeline's "Antwoorden": the draft answers this message. */
  reply: channel<[channelId: string, replyTo: ReplyPreview]>(),
  /** The timeline's "Bewerken". */
  edit: channel<[channelId: string, messageId: string, content: string]>(),
};

/** Told to the timeline of a channel. */
export const timelineSignals = {
  /** The member sent a message: the divider goes and the list goes to its end. */
  sent: channel<[channelId: string]>(),
};
