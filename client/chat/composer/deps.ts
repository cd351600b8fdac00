import type { Message } from '@jabberden/contract';
import { createContext, useContext } from 'react';
import { api } from '../../core/api/index.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import { typingSender } from '../channels/index.ts';
import { history } from '../history/index.ts';
import { timelineSignals } from '../seams.ts';
import type { Drafts } from './drafts.ts';
import { drafts, installComposer } from './install.ts';
import { outbox } from './outbox.ts';
import type { NewSend } from './sending.ts';

// What the composer's components use of the page, in one place so tests can hand in their own.

export interface ComposerDeps {
  drafts: Drafts;
  send(send: NewSend): void;
  /** The channel's cached messages (for arrow-up and the no-change rule of an edit). */
  held(channelId: string): readonly Message[];
  /** `messages.update`. */
  saveEdit(messageId: string, content: string): Promise<Message>;
  /** The answer of an edit goes into the cache as an update. */
  applyEdit(message: Message): void;
  typing: { keystroke(channelId: string): void; sent(channelId: string): void };
  toastError(failure: unknown): void;
  /** The timeline drops its divider and goes to the end. */
  sent(channelId: string): void;
  install(): void;
}

export const pageComposerDeps: ComposerDeps = {
  drafts,
  send: (send) => void outbox.send(send),
  held: (channelId) => history.held(channelId),
  saveEdit: (messageId, content) =>
    api('messages.update', { params: { id: messageId }, body: { content } }),
  applyEdit: (message) => history.applyEdit(message),
  typing: typingSender,
  toastError: (failure) => void toast.error({ failure }),
  sent: (channelId) => timelineSignals.sent.emit(channelId),
  install: installComposer,
};

export const ComposerDepsContext = createContext<ComposerDeps>(pageComposerDeps);

export const useComposerDeps = (): ComposerDeps => useContext(ComposerDepsContext);
