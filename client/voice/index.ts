import { bridge } from '../core/bridge/index.ts';
import { meOf, sessionStore } from '../core/session/index.ts';
import { connectionStore, voiceRoomsStore } from '../core/stores/index.ts';
import { platformCanChooseOutput, platformContext } from './audioGraph.ts';
import { VoiceController } from './controller.ts';
import { AudioEngine } from './engine.ts';
import { pageEnvironment, plugMicPipeline, presenceFrom } from './environment.ts';
import { RemoteAudio } from './remote.ts';
import { roomLoader } from './room/load.ts';
import { LevelLoop, SpeakingMarks } from './speaking.ts';
import { heldChannel, phaseWantsMic } from './state.ts';

// The page's voice session: one audio engine, one controller, one level loop.

export const audioEngine = new AudioEngine({
  createContext: platformContext,
  canChooseOutput: platformCanChooseOutput,
});

export const remoteAudio = new RemoteAudio({
  context: () => audioEngine.context(),
  voiceBus: () => audioEngine.bus('voice'),
  stream: (track) => new MediaStream([track]),
  element: () => new Audio(),
});

export const voiceController = new VoiceController();

// The microphone pipeline and its audio processors load with the first microphone.
plugMicPipeline((config, onNoiseSuppressionLost) =>
  import('./pipeline/index.ts').then(({ pageMicOpener }) =>
    pageMicOpener(audioEngine)(config, onNoiseSuppressionLost),
  ),
);

const loadRoom = roomLoader(() => audioEngine.context() as unknown as AudioContext);

/** The environment and presence the `voice` module's Background starts the controller with. */
export function startVoice(): void {
  voiceController.start(
    pageEnvironment({ engine: audioEngine, remote: remoteAudio, loadRoom, bridge }),
    presenceFrom({
      meId: () => meOf(sessionStore.getState())?.id ?? null,
      rooms: () => voiceRoomsStore.getState().rooms,
      gatewayReady: () => connectionStore.getState().status.state === 'ready',
      subscribe: (listener) => {
        const a = voiceRoomsStore.subscribe(listener);
        let status = connectionStore.getState().status;
        const b = connectionStore.subscribe((s) => {
          if (s.status === status) return;
          status = s.status;
          listener();
        });
        return () => {
          a();
          b();
        };
      },
    }),
  );
}

/** Activating a channel (the channel list calls this). */
export function enterRoom(channelId: string): void {
  voiceController.enterRoom(channelId, sessionStore.getState().meta?.features.voice);
}

export const levelLoop = new LevelLoop(
  {
    inRoom: () => {
      const phase = voiceController.store.getState().connection.phase;
      return phase === 'connected' || phase === 'reconnecting';
    },
    micOn: () => voiceController.store.getState().mic.state === 'on',
    inputLevelDb: () => voiceController.inputLevelDb(),
    sentLevelDb: () => voiceController.sentLevelDb(),
    memberLevels: () => voiceController.memberLevels(),
    meId: () => voiceController.meId(),
  },
  new SpeakingMarks(() => (typeof document === 'undefined' ? null : document)),
  {
    request: (callback) => requestAnimationFrame(callback),
    cancel: (handle) => cancelAnimationFrame(handle),
  },
);

export { AudioEngine, type BusName } from './engine.ts';
export {
  VoiceController,
  TEXTS,
  type VoiceEnvironment,
  type VoicePresence,
  type RemoteVoices,
} from './controller.ts';
export { plugMicPipeline, type MicOpener } from './environment.ts';
export { RemoteAudio } from './remote.ts';
export { LevelLoop, SpeakingMarks, type MeterOptions, type MeterKind } from './speaking.ts';
export { levelDb } from './level.ts';
export { heldChannel, phaseWantsMic };
export {
  roomChannel,
  shouldEnter,
  type Connection,
  type JoinProblem,
  type MicState,
  type Phase,
  type VoiceState,
} from './state.ts';
export {
  MicrophoneError,
  MIC_PROBLEMS,
  MIC_PROBLEM_TOASTS,
  type MicConfig,
  type MicPath,
  type MicProblem,
  type DeviceList,
} from './mic.ts';
export {
  PUBLISH_PROFILES,
  type CreateVoiceRoom,
  type VoiceRoom,
  type VoiceRoomCallbacks,
  type RoomEndReason,
  type ConnectionQualityLevel,
} from './room/types.ts';
export {
  QUALITIES,
  NOISE_MODES,
  EFFECT_IDS,
  DEFAULT_SETTINGS,
  type VoiceSettings,
  type Quality,
  type NoiseMode,
  type EffectId,
  type SelfState,
} from './settings.ts';
