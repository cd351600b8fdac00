// Channels and unread state: list order and looks, moving, the create, edit and
// delete dialogs, reading and marking read, typing, and where the routes lead.
export { orderedChannels } from '../../core/stores/index.ts';
export { bannerShown as typingOffline } from '../../core/stores/index.ts';
export {
  activateEntry,
  channelOptions,
  chatOnlyLabel,
  countText,
  entryLook,
  entryTooltip,
  optionsLabel,
  UNREAD_DOT_LABEL,
  voiceLabel,
  type Activation,
  type ChannelOption,
  type EntryBadge,
  type EntryLook,
  type EntryWeight,
} from './look.ts';
export {
  dropTarget,
  moveChannel,
  planMove,
  type MoveDeps,
  type MoveOutcome,
  type MoveTarget,
} from './move.ts';
export {
  CHANNEL_DIALOG,
  CHANNEL_FIELDS,
  checkChannelForm,
  DELETE_DIALOG,
  NAME_REQUIRED,
  valuesOf,
  type ChannelFormCheck,
  type ChannelFormErrors,
  type ChannelValues,
} from './form.ts';
export {
  createChannel,
  deleteChannel,
  updateChannel,
  type ChannelActionDeps,
  type FormOutcome,
} from './actions.ts';
export {
  atBottom,
  BOTTOM_SLACK_PX,
  createMarkRead,
  createReadingTracker,
  createReadTimer,
  MARK_READ_DELAY_MS,
  READING_GRACE_MS,
  type ListPosition,
  type MarkReadDeps,
  type Timers,
} from './reading.ts';
export {
  createTypingMarks,
  createTypingSender,
  OFFLINE_LINE,
  TYPING_SEND_INTERVAL_MS,
  typingLine,
  type TypingMarks,
  type TypingSenderDeps,
  type TypingState,
} from './typing.ts';
export { displayNameOf, FORMER_MEMBER, joinNames } from '../../core/members/names.ts';
export {
  channelRouteView,
  MISSING_CHANNEL,
  NO_CHANNELS,
  rootView,
  type ChannelRouteView,
  type RootView,
} from './routing.ts';
export {
  channelActions,
  channelMoves,
  forgetChannel,
  installTyping,
  markRead,
  typingMarks,
  typingSender,
} from './install.ts';
