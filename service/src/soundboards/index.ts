import type { ServiceCore } from '../core.ts';
import type { SoundboardStorage } from '../storage/soundboards.ts';
import { CutQueue, defaultAudioTools, type AudioTools } from './audio.ts';

/** The soundboards of one running service: their storage and the tools that cut sounds. */
export class Soundboards {
  /** Replaceable, so that a service can point at other builds of the tools. */
  tools: AudioTools;
  readonly cuts = new CutQueue(2);

  constructor(
    readonly store: SoundboardStorage,
    tools: Partial<AudioTools> = {},
  ) {
    this.tools = { ...defaultAudioTools(), ...tools };
  }
}

// The routes reach the soundboards of their service through its core.
const attached = new WeakMap<ServiceCore, Soundboards>();

export function attachSoundboards(core: ServiceCore, boards: Soundboards): void {
  attached.set(core, boards);
}

export function soundboardsOf(core: ServiceCore): Soundboards | null {
  return attached.get(core) ?? null;
}
