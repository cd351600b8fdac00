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

/** Asked of the composer of a channel. */
export const composerRequests = {
  /** Put the caret in the composer (after a channel opened with a focus request, a reply, a delete). */
  focus: channel<[channelId: string]>(),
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
