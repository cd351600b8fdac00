import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import { bridge } from '../../core/bridge/index.ts';
import { meOf, useSession } from '../../core/session/index.ts';
import type { VoiceController } from '../controller.ts';
import { audioEngine, levelLoop, voiceController } from '../index.ts';
import type { MeterOptions } from '../speaking.ts';
import type { VoiceState } from '../state.ts';
import type { Where } from './texts.ts';

// What the voice controls drive; the page's session by default, a test's own otherwise.

export interface VoiceUi {
  controller: VoiceController;
  addMeter(element: HTMLElement, options: MeterOptions): () => void;
  where: Where;
  canChooseOutput(): boolean;
}

export const pageVoiceUi: VoiceUi = {
  controller: voiceController,
  addMeter: (element, options) => levelLoop.addMeter(element, options),
  where: { isHost: bridge.isHost, platform: bridge.platform },
  canChooseOutput: () => audioEngine.canChooseOutput(),
};

export const VoiceUiContext = createContext<VoiceUi | null>(null);

export function useVoiceUi(): VoiceUi {
  return useContext(VoiceUiContext) ?? pageVoiceUi;
}

export function useVoice<T>(select: (s: VoiceState) => T): T {
  return useStore(useVoiceUi().controller.store, select);
}

/** The signed-in member's id. */
export function useMeId(): string | null {
  return useSession((s) => meOf(s)?.id ?? null);
}
