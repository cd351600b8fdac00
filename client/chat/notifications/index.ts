// Mention notifications: when a message that names the member becomes a system
// notification, and the section "Meldingen" that switches them on and off.
export { installMentionNotifications, mentionNotifier } from './install.ts';
export { MentionSettings } from './MentionSettings.tsx';
export {
  createMentionNotifier,
  type MentionDeps,
  type MentionNotifier,
  type MentionState,
} from './notifier.ts';
export {
  isMentionToNotify,
  mentionNotification,
  RecentIds,
  REMEMBERED_MENTIONS,
} from './mentions.ts';
