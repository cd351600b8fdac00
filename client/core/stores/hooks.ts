import type { GatewayEvent, ReadySnapshot } from '@jabberden/contract';

/** What the event dispatch tells the stores besides the event itself. */
export interface EventContext {
  /** The signed-in account's id, when known. */
  meId: string | null;
  /** Whether the member is reading that channel right now (its newest messages on screen, window in front). */
  isReading(channelId: string): boolean;
}

/**
 * A core store as the gateway dispatch and sign-out see it: it takes its part of the
 * ready snapshot, may react to events, and is emptied at sign-out.
 */
export interface CoreStoreHooks {
  name: string;
  applyReady?(snapshot: ReadySnapshot): void;
  applyEvent?(event: GatewayEvent, context: EventContext): void;
  reset(): void;
}

/** For applying a record as an event outside the dispatch: nobody in particular saw it. */
export const NO_CONTEXT: EventContext = { meId: null, isReading: () => false };
