// The message history of every channel: pages, stretches, live merging,
// the refresh after a reconnect, unsent messages and the jump slot.
export {
  createHistoryStore,
  EMPTY_HISTORY,
  PAGE_SIZE,
  type ChannelHistory,
  type HistoryDeps,
  type HistoryState,
  type HistoryStore,
  type JumpRequest,
  type PageQuery,
  type PendingPatch,
  type PendingSend,
  type SendStatus,
  type Timers,
} from './store.ts';
export {
  closeLive,
  currentRange,
  inRange,
  isLiveIn,
  mergeRanges,
  newestStored,
  pageRange,
  type PageRequest,
  type Range,
} from './ranges.ts';
export {
  findMessage,
  lastId,
  markDeleted,
  mergeMessages,
  messagesIn,
  patchReactions,
  pickCopy,
  putMessage,
  versionOf,
  type Messages,
} from './cache.ts';
export { history, installHistory } from './install.ts';
