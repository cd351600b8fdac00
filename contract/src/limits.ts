// Limits shared by client and service: the client bounds inputs and words hints with
// them, the service enforces them. Frozen: one module's slip must not change another's.
export const limits = Object.freeze({
  usernameMin: 2,
  usernameMax: 24,
  displayNameMax: 40,
  passwordMin: 10,
  passwordMax: 200,
  // The label of a login session: the computer's name or the program and platform.
  deviceLabelMax: 60,
  channelNameMax: 40,
  // One order body lists every channel, so the group never has more than it can hold.
  channelsMax: 200,
  channelTopicMax: 200,
  messageMax: 4000,
  attachmentsPerMessage: 10,
  embedsPerMessage: 3,
  reactionsPerMessage: 20,
  uploadMaxBytes: 99_614_720,
  soundboardNameMax: 32,
  soundboardsPerChannel: 12,
  soundsPerBoard: 100,
  soundNameMax: 32,
  soundMaxDurationMs: 30_000,
  soundUploadMaxBytes: 26_214_400,
  soundSourceMaxDurationMs: 600_000,
  queueMax: 200,
  playlistNameMax: 60,
  playlistItemsMax: 200,
} as const);

/** Timings of the shared stage; `maxDurationMs` also bounds every media duration. */
export const stageTiming = Object.freeze({
  startLeadMs: 2500,
  resumeLeadMs: 300,
  seekLeadMs: 700,
  endGraceMs: 1500,
  endedReportWindowMs: 10_000,
  idlePauseMs: 30_000,
  maxDurationMs: 43_200_000,
} as const);

/**
 * Timings of the realtime connection. `identifyTimeoutMs`, `serverPingIntervalMs` and
 * `idleTimeoutMs` are the service's own; the client does not enforce them.
 */
export const realtimeTiming = Object.freeze({
  pingIntervalMs: 10_000,
  clockBurst: 5,
  clockBurstSpacingMs: 250,
  identifyTimeoutMs: 5000,
  serverPingIntervalMs: 15_000,
  idleTimeoutMs: 40_000,
  typingTtlMs: 6000,
  soundMaxAgeMs: 1500,
} as const);
