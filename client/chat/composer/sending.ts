import type { Message, ReplyPreview } from '@jabberden/contract';
import type { HistoryStore, PendingSend } from '../history/index.ts';
import type { UploadHandle } from './uploads.ts';

// The member's sends: shown at once as pending rows of the history, sent once
// their files are up, kept with retry and discard when they fail, and sent
// again by themselves after a lost connection comes back.

export type Pending = PendingSend<UploadHandle>;

export interface OutboxDeps {
  history: Pick<
    HistoryStore<UploadHandle>,
    'store' | 'addPending' | 'updatePending' | 'removePending' | 'offlineFailures'
  >;
  /** `messages.create`. */
  create(
    channelId: string,
    body: { content: string; attachmentIds: string[]; replyToId?: string; nonce: string },
  ): Promise<Message>;
  /** The message a member sees for a failure. */
  errorText(error: unknown): string;
  /** The failure was a lost connection (network, timeout, service away). */
  isOffline(error: unknown): boolean;
}

export interface NewSend {
  channelId: string;
  content: string;
  replyTo: ReplyPreview | null;
  uploads: readonly UploadHandle[];
}

export function createOutbox(deps: OutboxDeps) {
  const { history } = deps;
  // Routines running now, so a second retry (or a ready during a retry) sends nothing twice.
  const running = new Set<string>();

  const find = (nonce: string): Pending | undefined => {
    for (const list of Object.values(history.store.getState().pending)) {
      const entry = list.find((p) => p.nonce === nonce);
      if (entry) return entry;
    }
    return undefined;
  };

  async function run(nonce: string): Promise<void> {
    const entry = find(nonce);
    if (!entry || running.has(nonce)) return;
    running.add(nonce);
    try {
      history.updatePending(nonce, { status: 'sending', error: null, offline: false });
      let message: Message;
      try {
        const results = await Promise.all(entry.uploads.map((u) => u.ensure()));
        if (!find(nonce)) return; // discarded while its files went up
        message = await deps.create(entry.channelId, {
          content: entry.content,
          attachmentIds: results.map((a) => a.id),
          ...(entry.replyTo ? { replyToId: entry.replyTo.id } : {}),
          nonce,
        });
      } catch (error) {
        if (!find(nonce)) return;
        history.updatePending(nonce, {
          status: 'failed',
          error: deps.errorText(error),
          offline: deps.isOffline(error),
        });
        return;
      }
      history.updatePending(nonce, { status: 'sent', stored: message });
    } finally {
      running.delete(nonce);
    }
  }

  return {
    /** Adds the send to the channel's pending rows and starts it; the nonce names it. */
    send(send: NewSend): Pending {
      const entry = history.addPending(send);
      void run(entry.nonce);
      return entry;
    },
    /** "Opnieuw proberen": only a failed entry is sent again. */
    retry(nonce: string): Promise<void> {
      if (find(nonce)?.status !== 'failed') return Promise.resolve();
      return run(nonce);
    },
    /** "Weggooien": its uploads stop and the row goes. */
    discard(nonce: string): void {
      const entry = find(nonce);
      if (!entry) return;
      history.removePending(nonce);
      entry.uploads.forEach((u) => u.abort());
    },
    /** Every ready: what failed for want of a connection goes again. */
    resendOffline(): Promise<void> {
      return Promise.all(
        history.offlineFailures().map((p) => (running.has(p.nonce) ? null : run(p.nonce))),
      ).then(() => {});
    },
  };
}

export type Outbox = ReturnType<typeof createOutbox>;
