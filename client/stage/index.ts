// The stage: which stage is watched, the commands, and the engine that keeps the
// local player on the shared timeline.
export {
  emptyView,
  StageEngine,
  SYNC,
  type EngineDeps,
  type EnginePhase,
  type EngineTimers,
  type EngineView,
} from './engine.ts';
export {
  createPlayerRegistry,
  playerPosition,
  STAGE_ERROR_CODES,
  toStageError,
  UNKNOWN_FAILURE,
  type PlaybackType,
  type PlayerCapabilities,
  type PlayerKind,
  type PlayerRegistry,
  type PlayerSnapshot,
  type PlayerStatus,
  type StageError,
  type StageErrorCode,
  type StagePlayer,
} from './player.ts';
export {
  isBusy,
  StageCommands,
  type BusyKey,
  type CommandsState,
  type PendingSeek,
} from './commands.ts';
export {
  followsOwnStart,
  voiceChannelOf,
  watchChannel,
  watchedChannel,
  watchedStore,
  watchStore,
  type VoiceLink,
} from './watch.ts';
export {
  DEFAULT_VOLUME,
  startStageHost,
  type StageHost,
  type StageHostDeps,
  type StageVolume,
  type VoiceSource,
} from './host.ts';
export {
  currentVoiceSource,
  pictureContainer,
  playerRegistry,
  plugPicture,
  plugVoiceSource,
} from './seams.ts';
