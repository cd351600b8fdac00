import soundtouchUrl from '../../resources/audio/soundtouch.wasm?url';
import { readAppFile } from '../../core/bridge/appFiles.ts';
import type { PipeContext } from '../pipeline/graph.ts';
import type { EffectId } from '../settings.ts';
import { EffectBuilder, type MakePitchShifter, type PitchShifter } from './builder.ts';
import { PITCH_PROCESSOR, type PitchHello, type PitchOptions } from './names.ts';
import pitchWorkletUrl from './pitch.worklet.ts?worker&url';
import { EffectRack, type RackContext, type RackEffect } from './rack.ts';
import { buildEffect } from './recipes.ts';

// The effects on the platform's audio graph: SoundTouch's WebAssembly is compiled once on the
// page and handed to each pitch shifter; the processor's module is added once per context.

/** A processor that has not said ready by then counts as failed. */
const HELLO_TIMEOUT_MS = 3000;

let compiled: Promise<WebAssembly.Module> | null = null;
function soundtouchModule(): Promise<WebAssembly.Module> {
  compiled ??= (async () => {
    // Read as the pipeline reads its processors: fetch cannot reach the host's scheme.
    return WebAssembly.compile(await readAppFile(soundtouchUrl));
  })().catch((error: unknown) => {
    compiled = null; // the next build tries again
    throw error;
  });
  return compiled;
}

const modules = new WeakMap<BaseAudioContext, Promise<void>>();
function addPitchModule(ctx: BaseAudioContext): Promise<void> {
  let added = modules.get(ctx);
  if (!added) {
    if (!ctx.audioWorklet) return Promise.reject(new Error('no audio worklet'));
    added = ctx.audioWorklet.addModule(pitchWorkletUrl);
    added.catch(() => modules.delete(ctx));
    modules.set(ctx, added);
  }
  return added;
}

function hello(node: AudioWorkletNode): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error('the pitch shifter did not start')),
      HELLO_TIMEOUT_MS,
    );
    node.port.onmessage = (event: MessageEvent) => {
      clearTimeout(timer);
      const message = event.data as PitchHello | null;
      if (message?.type === 'ready') resolve();
      else reject(new Error(message?.type === 'error' ? message.message : 'unexpected message'));
    };
    node.onprocessorerror = () => {
      clearTimeout(timer);
      reject(new Error('the pitch shifter failed'));
    };
  });
}

export const makePitchShifter: MakePitchShifter = async (ctx, semitones) => {
  const [module] = await Promise.all([soundtouchModule(), addPitchModule(ctx)]);
  const options: PitchOptions = { module, semitones };
  const node = new AudioWorkletNode(ctx, PITCH_PROCESSOR, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    channelCount: 1,
    channelCountMode: 'explicit',
    channelInterpretation: 'speakers',
    processorOptions: options,
  });
  const stop = () => {
    node.port.onmessage = null;
    node.onprocessorerror = null;
    node.port.postMessage('stop');
  };
  try {
    await hello(node);
  } catch (error) {
    stop();
    throw error;
  }
  node.port.onmessage = (event: MessageEvent) => {
    const message = event.data as PitchHello | null;
    if (message?.type === 'error')
      console.error('voice: the pitch shifter stopped', message.message);
  };
  const shifter: PitchShifter = { node, stop };
  return shifter;
};

/** Builds effect `id` on the context, with SoundTouch for its pitch shifting. */
export function buildOn(ctx: BaseAudioContext, id: EffectId, pitch = makePitchShifter) {
  return buildEffect(id, new EffectBuilder(ctx, pitch));
}

/** The rack for a microphone pipeline in the engine's shared context. */
export function platformEffectRack(context: PipeContext): EffectRack {
  const ctx = context as unknown as BaseAudioContext;
  return new EffectRack({
    context: context as unknown as RackContext,
    build: (id) => buildOn(ctx, id) as Promise<RackEffect>,
    later: (ms, run) => void setTimeout(run, ms),
  });
}
