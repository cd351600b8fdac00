import type { VoiceParticipant } from '@jabberden/contract';
import { api, ApiError, isRetryable } from '../core/api/index.ts';
import type { Bridge } from '../core/bridge/index.ts';
import { settings as settingsStore } from '../core/settings/index.ts';
import { voiceRoomOf } from '../core/stores/index.ts';
import { toast } from '../core/ui/toast/toasts.ts';
import type { VoiceEnvironment, VoicePresence } from './controller.ts';
import type { AudioEngine } from './engine.ts';
import { MicrophoneError, type MicConfig, type MicPath, type PlatformDevice } from './mic.ts';
import type { RemoteAudio } from './remote.ts';
import type { RoomLoader } from './room/load.ts';
import { VOICE_SETTING, VOLUMES_SETTING } from './settings.ts';

// The controller's surroundings on this page: the route table, the desktop
// host, the settings store, the toasts and the platform's media devices.

export type MicOpener = (config: MicConfig, onNoiseSuppressionLost: () => void) => Promise<MicPath>;

let micOpener: MicOpener | null = null;

/** Plugs in the microphone pipeline (loaded on first use by whoever plugs it). */
export function plugMicPipeline(open: MicOpener): void {
  micOpener = open;
}

/** Whether some microphone pipeline has been plugged. */
export function micPipelinePlugged(): boolean {
  return micOpener !== null;
}

function openMic(config: MicConfig, onLost: () => void): Promise<MicPath> {
  if (!micOpener) return Promise.reject(new MicrophoneError('unsupported'));
  return micOpener(config, onLost);
}

interface MediaDevicesLike {
  enumerateDevices(): Promise<PlatformDevice[]>;
  addEventListener(type: 'devicechange', listener: () => void): void;
  removeEventListener(type: 'devicechange', listener: () => void): void;
}

function platformDevices(): MediaDevicesLike | null {
  const devices = (globalThis.navigator as Navigator | undefined)?.mediaDevices as
    MediaDevicesLike | undefined;
  return devices && typeof devices.enumerateDevices === 'function' ? devices : null;
}

export interface PageParts {
  engine: AudioEngine;
  remote: RemoteAudio;
  loadRoom: RoomLoader;
  bridge: Pick<Bridge, 'setShortcuts' | 'onPushToTalk' | 'onToggleMute' | 'onToggleDeafen'>;
}

export function pageEnvironment(parts: PageParts): VoiceEnvironment {
  const { engine, remote, bridge } = parts;
  return {
    join: (channelId, self) => api('voice.join', { params: { id: channelId }, body: self }),
    sendSelfState: (self) => api('voice.selfState', { body: self }),
    isTransient: isRetryable,
    serverError: (error) =>
      error instanceof ApiError ? { code: error.code, message: error.message } : null,
    openMic,
    loadRoom: parts.loadRoom,
    remote,
    audio: {
      resume: () => engine.resume(),
      running: () => engine.running(),
      onStateChange: (listener) => engine.onStateChange(listener),
      setDeafened: (flag) => engine.setDeafened(flag),
      canChooseOutput: () => engine.canChooseOutput(),
      setOutputDevice: (id) => engine.setOutputDevice(id),
    },
    shortcuts: {
      register: (set) => bridge.setShortcuts(set),
      onPushToTalk: (listener) => bridge.onPushToTalk(listener),
      onToggleMute: (listener) => bridge.onToggleMute(listener),
      onToggleDeafen: (listener) => bridge.onToggleDeafen(listener),
    },
    storage: {
      read: async () => ({
        voice: await settingsStore.get(VOICE_SETTING),
        volumes: await settingsStore.get(VOLUMES_SETTING),
      }),
      writeSettings: (value) => settingsStore.set(VOICE_SETTING, value),
      writeVolumes: (value) => settingsStore.set(VOLUMES_SETTING, value),
    },
    devices: {
      list: async () => {
        const devices = platformDevices();
        return devices ? await devices.enumerateDevices() : [];
      },
      onChange: (listener) => {
        const devices = platformDevices();
        if (!devices) return () => {};
        devices.addEventListener('devicechange', listener);
        return () => devices.removeEventListener('devicechange', listener);
      },
    },
    notify: (text, kind) =>
      void (kind === 'error' ? toast.error({ title: text }) : toast.info({ title: text })),
  };
}

/** What the controller reads of the session, the voice-rooms store and the realtime status. */
export interface PresenceSources {
  meId(): string | null;
  rooms(): Record<string, readonly VoiceParticipant[]>;
  gatewayReady(): boolean;
  subscribe(listener: () => void): () => void;
}

export function presenceFrom(sources: PresenceSources): VoicePresence {
  return {
    meId: sources.meId,
    selfInVoice: () => {
      const me = sources.meId();
      return me !== null && voiceRoomOf(sources.rooms(), me) !== null;
    },
    gatewayReady: sources.gatewayReady,
    subscribe: sources.subscribe,
  };
}
