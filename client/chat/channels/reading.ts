import type { ReadState } from '@jabberden/contract';

// When a channel counts as read: the message list reports where it stands, these
// decide when the member reads the newest messages and when to tell the service.

export interface Timers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const browserTimers: Timers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Within this many pixels of the end the list counts as at the bottom. */
export const BOTTOM_SLACK_PX = 48;
/** How long the list may be away from the bottom before the channel stops being read. */
export const READING_GRACE_MS = 1000;
/** How long everything must hold before the newest message is marked read. */
export const MARK_READ_DELAY_MS = 300;

export const atBottom = (distanceFromBottom: number): boolean =>
  distanceFromBottom <= BOTTOM_SLACK_PX;

export interface MarkReadDeps {
  readState(channelId: string): ReadState | null | undefined;
  /** `channels.read`; answers the new read state. */
  send(channelId: string, messageId: string): Promise<ReadState>;
  /** The read-state merge of the channels store. */
  merge(readState: ReadState): void;
}

/**
 * Marks a channel read up to a message. Nothing is sent when the read state is
 * there already; a mark never names an older message than the one held, and a
 * second ask for no further mark while one is on its way sends nothing.
 */
export function createMarkRead(deps: MarkReadDeps) {
  const inFlight = new Map<string, string>();
  return async function markRead(channelId: string, messageId: string): Promise<void> {
    const held = deps.readState(channelId);
    const last = held?.lastReadMessageId ?? null;
    if (
      held &&
      last !== null &&
      messageId <= last &&
      held.unreadCount === 0 &&
      held.mentionCount === 0
    )
      return;
    const target = last !== null && last > messageId ? last : messageId;
    const running = inFlight.get(channelId);
    if (running !== undefined && running >= target) return;
    inFlight.set(channelId, target);
    try {
      deps.merge(await deps.send(channelId, target));
    } catch {
      // Dropped: the next moment that qualifies tries again.
    } finally {
      if (inFlight.get(channelId) === target) inFlight.delete(channelId);
    }
  };
}

/** Where the message list of one channel stands, as it reports it. */
export interface ListPosition {
  channelId: string;
  /** A modal dialog or the open message search lies over it. */
  covered: boolean;
  /** Its newest loaded page is the live end of the channel. */
  liveEnd: boolean;
  distanceFromBottom: number;
  /** The window has focus and the page is visible. */
  windowActive: boolean;
  /** The newest stored (not pending) message, if any. */
  newestStored: string | null;
}

/**
 * Asks to mark read 300 ms after everything holds together: not covered, at the
 * live end, at the bottom, the window in front, a stored message to name. Any
 * change starts the wait again.
 */
export function createReadTimer(
  markRead: (channelId: string, messageId: string) => unknown,
  timers: Timers = browserTimers,
) {
  let last: ListPosition | null = null;
  let handle: unknown = null;
  const stop = () => {
    if (handle !== null) timers.clear(handle);
    handle = null;
  };
  return {
    update(position: ListPosition): void {
      const same =
        last !== null &&
        last.channelId === position.channelId &&
        last.covered === position.covered &&
        last.liveEnd === position.liveEnd &&
        atBottom(last.distanceFromBottom) === atBottom(position.distanceFromBottom) &&
        last.windowActive === position.windowActive &&
        last.newestStored === position.newestStored;
      last = position;
      if (same) return;
      stop();
      const { channelId, newestStored } = position;
      const ready =
        !position.covered &&
        position.liveEnd &&
        atBottom(position.distanceFromBottom) &&
        position.windowActive;
      if (!ready || newestStored === null) return;
      handle = timers.set(() => {
        handle = null;
        void markRead(channelId, newestStored);
      }, MARK_READ_DELAY_MS);
    },
    dispose(): void {
      stop();
      last = null;
    },
  };
}

/**
 * Keeps `readingNewest`: set as soon as the list shows the live end at the bottom
 * uncovered; cleared at once when covered or gone, else 1000 ms after it left.
 */
export function createReadingTracker(
  setReading: (channelId: string, yes: boolean) => void,
  timers: Timers = browserTimers,
) {
  let reading: string | null = null;
  let grace: unknown = null;
  const cancelGrace = () => {
    if (grace !== null) timers.clear(grace);
    grace = null;
  };
  const clear = () => {
    cancelGrace();
    if (reading === null) return;
    const channelId = reading;
    reading = null;
    setReading(channelId, false);
  };
  return {
    update(
      position: Pick<ListPosition, 'channelId' | 'covered' | 'liveEnd' | 'distanceFromBottom'>,
    ): void {
      if (reading !== null && reading !== position.channelId) clear();
      if (position.covered) return clear();
      if (position.liveEnd && atBottom(position.distanceFromBottom)) {
        cancelGrace();
        if (reading === null) {
          reading = position.channelId;
          setReading(position.channelId, true);
        }
        return;
      }
      if (reading !== null && grace === null) grace = timers.set(clear, READING_GRACE_MS);
    },
    /** The list went away. */
    dispose: clear,
  };
}
