import type { VoiceSource } from './host.ts';
import { createPlayerRegistry } from './player.ts';

// What the stage host takes from outside the engine: the voice session (features
// do not import each other, so the composition plugs it in), the player kinds
// and the stage surface's picture layer.

const NO_VOICE: VoiceSource = { current: () => null, subscribe: () => () => {} };
let voiceSource: VoiceSource = NO_VOICE;

/** Tells the stage where the member's voice session is; plug before the host starts. */
export function plugVoiceSource(source: VoiceSource): void {
  voiceSource = source;
}

export const currentVoiceSource = (): VoiceSource => voiceSource;

/** The player kinds by playback type; the players register themselves here. */
export const playerRegistry = createPlayerRegistry();

let picture: HTMLElement | null = null;
let pictureOf: () => HTMLElement = () => {
  // Until the stage surface exists players mount into a detached element.
  picture ??= document.createElement('div');
  return picture;
};

/** Gives the engine the stage surface's picture layer. */
export function plugPicture(container: () => HTMLElement): void {
  pictureOf = container;
}

export const pictureContainer = (): HTMLElement => pictureOf();
