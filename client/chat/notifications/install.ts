import { bridge } from '../../core/bridge/index.ts';
import { log } from '../../core/log.ts';
import { channelPath, navigate } from '../../core/routing/location.ts';
import { settings, SETTINGS } from '../../core/settings/index.ts';
import { channelsStore, registerCoreStore, usersStore } from '../../core/stores/index.ts';
import { history } from '../history/index.ts';
import { createMentionNotifier, type MentionNotifier } from './notifier.ts';

// The mention notifier on the page's bridge, settings, stores and history.

const own = <T>(record: Readonly<Record<string, T>>, id: string): T | undefined =>
  Object.hasOwn(record, id) ? record[id] : undefined;

export const mentionNotifier: MentionNotifier = createMentionNotifier({
  readPreference: () => settings.get(SETTINGS.mentionNotifications),
  writePreference: (on) => settings.set(SETTINGS.mentionNotifications, on),
  notify: (title, body, onClick) => bridge.notify(title, body, onClick),
  permission: () => bridge.notificationPermission(),
  authorName: (userId) => own(usersStore.getState().users, userId)?.displayName ?? null,
  channelName: (channelId) => own(channelsStore.getState().channels, channelId)?.name ?? null,
  open(channelId, messageId) {
    navigate(channelPath(channelId));
    history.requestJump(channelId, messageId);
  },
  logFailure: (message, cause) => log.error(message, cause),
});

let installed = false;

/** Reads the preference and follows the gateway's new messages; call once at start-up. */
export function installMentionNotifications(target: MentionNotifier = mentionNotifier): void {
  if (installed) return;
  installed = true;
  void target.load();
  registerCoreStore({
    name: 'chat.mentions',
    applyEvent: (event, context) => target.applyEvent(event, context),
    reset: () => target.reset(),
  });
}
