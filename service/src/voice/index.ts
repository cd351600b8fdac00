import type { ServiceCore } from '../core.ts';
import type { VoiceService } from './service.ts';

// The routes reach the voice rooms of their service through its core.
const services = new WeakMap<ServiceCore, VoiceService>();

export function attachVoice(core: ServiceCore, voice: VoiceService): void {
  services.set(core, voice);
}

export function voiceOf(core: ServiceCore): VoiceService | null {
  return services.get(core) ?? null;
}

export { VoiceService, DEFAULT_GRANT_TTL_MS, meshUrl, type VoiceSettings } from './service.ts';
export type { LiveKitSettings } from './livekit.ts';
