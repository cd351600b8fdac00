import type { ReadState, StageCommand, StageState } from '@jabberden/contract';
import { createContext, useContext, type ComponentType } from 'react';
import type { Timers } from '../channels/reading.ts';
import type { HistoryStore } from '../history/index.ts';

// What the timeline does to the world outside its rows: the history, the routes it calls,
// the composer's outbox and the desktop host. The page's own set is in `pageDeps.ts`; tests
// hand in their own.

export interface TimelineDeps {
  history: HistoryStore;
  readState(channelId: string): ReadState | null;
  /** `channels.read` through the read-state merge. */
  markRead(channelId: string, messageId: string): unknown;
  setReadingNewest(channelId: string, yes: boolean): void;
  /** `messages.delete`. */
  deleteMessage(messageId: string): Promise<unknown>;
  /** What a `message.deleted` event does, for a deletion the service confirmed. */
  applyDeleted(channelId: string, messageId: string): void;
  /** `stage.command` to a channel's stage; answers its new state. */
  stageCommand(channelId: string, command: StageCommand): Promise<StageState>;
  acceptStage(stage: StageState): void;
  retrySend(nonce: string): void;
  discardSend(nonce: string): void;
  /** The composer's chips, without their remove buttons. */
  UploadChips: ComponentType<{ uploads: readonly never[] }>;
  /** Opens an address in the system browser; rejects when that fails. */
  openWebAddress(address: string): Promise<void>;
  writeClipboard(text: string): Promise<void>;
  timers?: Timers;
}

export const TimelineDepsContext = createContext<TimelineDeps | null>(null);

export function useTimelineDeps(): TimelineDeps {
  const deps = useContext(TimelineDepsContext);
  if (!deps) throw new Error('a timeline row was drawn outside its timeline');
  return deps;
}
