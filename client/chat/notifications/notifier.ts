import type { GatewayEvent } from '@jabberden/contract';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { NotificationPermissionState } from '../../core/bridge/index.ts';
import type { EventContext } from '../../core/stores/index.ts';
import {
  isMentionToNotify,
  mentionNotification,
  RecentIds,
  TEST_NOTIFICATION,
} from './mentions.ts';

// The mention notifications of this computer: the preference, whether the system holds them
// back (`blocked`), and the notifications themselves.

export interface MentionState {
  /** The preference; null until it has been read. */
  enabled: boolean | null;
  /** The system would not show the last notification, or says it will not. */
  blocked: boolean;
  /** The test notification of switching on is on its way. */
  testing: boolean;
}

export interface MentionDeps {
  readPreference(): Promise<boolean | null>;
  writePreference(on: boolean): void;
  notify(title: string, body: string, onClick?: () => void): Promise<boolean>;
  permission(): Promise<NotificationPermissionState>;
  /** Display name of a member, null when unknown. */
  authorName(userId: string): string | null;
  /** Name of a channel, null when the channels store does not have it. */
  channelName(channelId: string): string | null;
  /** Opens the channel and asks the timeline for the message. */
  open(channelId: string, messageId: string): void;
  logFailure(message: string, cause: unknown): void;
}

export interface MentionNotifier {
  readonly store: StoreApi<MentionState>;
  /** Reads the preference (once; later calls wait for the same read). */
  load(): Promise<void>;
  /** The settings screen opened: does the system hold notifications back? */
  checkPermission(): Promise<void>;
  /** The switch: on shows a test notification and is kept only when it showed. */
  setEnabled(on: boolean): Promise<void>;
  applyEvent(event: GatewayEvent, context: EventContext): void;
  /** Sign-out: the remembered ids go; the preference is this computer's and stays. */
  reset(): void;
}

export function createMentionNotifier(deps: MentionDeps): MentionNotifier {
  const store = createStore<MentionState>(() => ({
    enabled: null,
    blocked: false,
    testing: false,
  }));
  const notified = new RecentIds();
  let loading: Promise<void> | null = null;

  const load = (): Promise<void> => {
    loading ??= deps.readPreference().then(
      (value) => {
        // A switch turned meanwhile is newer than the stored value.
        if (store.getState().enabled === null) store.setState({ enabled: value === true });
      },
      () => {
        if (store.getState().enabled === null) store.setState({ enabled: false });
      },
    );
    return loading;
  };

  const attempt = async (title: string, body: string, onClick?: () => void): Promise<boolean> => {
    let shown = false;
    try {
      shown = await deps.notify(title, body, onClick);
    } catch (error) {
      deps.logFailure('a mention notification failed', error);
    }
    store.setState({ blocked: !shown });
    return shown;
  };

  return {
    store,
    load,

    async checkPermission() {
      await load();
      let permission: NotificationPermissionState = 'unknown';
      try {
        permission = await deps.permission();
      } catch (error) {
        deps.logFailure('could not ask about notifications', error);
      }
      const { enabled } = store.getState();
      if (permission === 'denied' || (enabled === true && permission !== 'granted'))
        store.setState({ blocked: true });
    },

    async setEnabled(on) {
      if (store.getState().testing) return;
      if (!on) {
        deps.writePreference(false);
        store.setState({ enabled: false, blocked: false });
        return;
      }
      store.setState({ testing: true });
      try {
        if (await attempt(TEST_NOTIFICATION.title, TEST_NOTIFICATION.body)) {
          deps.writePreference(true);
          store.setState({ enabled: true });
        }
      } finally {
        store.setState({ testing: false });
      }
    },

    applyEvent(event, context) {
      if (event.type !== 'message.created') return;
      const { message } = event;
      const enabled = store.getState().enabled === true;
      if (
        !isMentionToNotify(message, {
          enabled,
          meId: context.meId,
          isReading: context.isReading,
          notified,
        })
      )
        return;
      // Remembered before the notification goes out: the same message arriving again meanwhile is no news.
      notified.add(message.id);
      const authorName = message.authorId === null ? null : deps.authorName(message.authorId);
      const { title, body } = mentionNotification(
        message,
        authorName,
        deps.channelName(message.channelId),
      );
      void attempt(title, body, () => deps.open(message.channelId, message.id));
    },

    reset() {
      notified.clear();
    },
  };
}
