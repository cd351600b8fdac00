import rnnoiseUrl from '@jitsi/rnnoise-wasm/dist/rnnoise.wasm?url';
import dspUrl from '../../resources/audio/dsp.wasm?url';
import rnnoiseNamesUrl from '../../resources/audio/rnnoise-exports.json?url';
import speexUrl from '../../resources/audio/speex.wasm?url';
import { readAppFile, readAppJson } from '../../core/bridge/appFiles.ts';
import { platformEffectRack } from '../effects/platform.ts';
import type { AudioEngine } from '../engine.ts';
import type { MicOpener } from '../environment.ts';
import type { GateNode, PipeContext, PipeNode, Suppressor } from './graph.ts';
import {
  GATE_PROCESSOR,
  SUPPRESSOR_PROCESSOR,
  type ProcessorHello,
  type SuppressorOptions,
} from './names.ts';
import { GATE_UNAVAILABLE, openPipeline, type PipelineDeps } from './pipeline.ts';
import processorsUrl from './processors.worklet.ts?worker&url';

// The pipeline on the platform's audio graph: the processors' module is added to the shared
// context once, the WebAssembly is compiled once on the page and handed to each processor.

/** A processor that has not said ready by then counts as failed. */
const HELLO_TIMEOUT_MS = 3000;

function once<T>(make: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    pending ??= make().catch((error: unknown) => {
      pending = null; // a later attempt may succeed (the file was not there yet, say)
      throw error;
    });
    return pending;
  };
}

// Not fetch: inside the desktop host the files come from its own scheme, which fetch cannot reach.
const compile = (url: string) => once(async () => WebAssembly.compile(await readAppFile(url)));
const dspModule = compile(dspUrl);
const speexModule = compile(speexUrl);
const rnnoiseModule = compile(rnnoiseUrl);
const rnnoiseNames = once(() => readAppJson(rnnoiseNamesUrl));

const workletAdded = new WeakMap<BaseAudioContext, Promise<void>>();
function addProcessors(ctx: BaseAudioContext): Promise<void> {
  let added = workletAdded.get(ctx);
  if (!added) {
    if (!ctx.audioWorklet) return Promise.reject(new Error('no audio worklet'));
    added = ctx.audioWorklet.addModule(processorsUrl);
    added.catch(() => workletAdded.delete(ctx));
    workletAdded.set(ctx, added);
  }
  return added;
}

function hello(node: AudioWorkletNode): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error('the audio processor did not start')),
      HELLO_TIMEOUT_MS,
    );
    node.port.onmessage = (event: MessageEvent) => {
      clearTimeout(timer);
      const message = event.data as ProcessorHello | null;
      if (message?.type === 'ready') resolve();
      else reject(new Error(message?.type === 'error' ? message.message : 'unexpected message'));
    };
    node.onprocessorerror = () => {
      clearTimeout(timer);
      reject(new Error('the audio processor failed'));
    };
  });
}

async function createGate(ctx: AudioContext): Promise<GateNode> {
  const [, dsp] = await Promise.all([addProcessors(ctx), dspModule()]);
  const node = new AudioWorkletNode(ctx, GATE_PROCESSOR, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    processorOptions: { dsp },
  });
  try {
    await hello(node);
  } catch (error) {
    node.port.postMessage('stop');
    throw error;
  }
  node.port.onmessage = (event: MessageEvent) => {
    const message = event.data as ProcessorHello | null;
    if (message?.type === 'error') console.error(GATE_UNAVAILABLE, message.message);
  };
  const threshold = node.parameters.get('threshold');
  const bypass = node.parameters.get('bypass');
  if (!threshold || !bypass) throw new Error('the voice gate lacks its parameters');
  return Object.assign(node, {
    threshold,
    bypass,
    send: (message: 'new-capture' | 'stop') => node.port.postMessage(message),
  });
}

async function createSuppressor(
  ctx: AudioContext,
  mode: 'rnnoise' | 'speex',
  channels: number,
  onError: (error: unknown) => void,
): Promise<Suppressor> {
  const options: SuppressorOptions<WebAssembly.Module> =
    mode === 'rnnoise'
      ? await Promise.all([dspModule(), rnnoiseModule(), rnnoiseNames()]).then(
          ([dsp, rnnoise, rnnoiseNames]) => ({
            mode,
            maxChannels: channels,
            dsp,
            rnnoise,
            rnnoiseNames,
          }),
        )
      : { mode, maxChannels: channels, speex: await speexModule() };
  await addProcessors(ctx);
  const node = new AudioWorkletNode(ctx, SUPPRESSOR_PROCESSOR, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    channelCount: channels,
    channelCountMode: 'explicit',
    channelInterpretation: 'speakers',
    processorOptions: options,
  });
  const destroy = () => {
    node.port.onmessage = null;
    node.onprocessorerror = null;
    node.port.postMessage('destroy');
  };
  try {
    await hello(node);
  } catch (error) {
    destroy();
    throw error;
  }
  node.port.onmessage = (event: MessageEvent) => {
    const message = event.data as ProcessorHello | null;
    if (message?.type === 'error') onError(new Error(message.message));
  };
  node.onprocessorerror = () => onError(new Error('the noise suppressor failed'));
  return { node: node as unknown as PipeNode, destroy };
}

/** The microphone pipeline in the engine's shared context. */
export function pageMicOpener(engine: AudioEngine): MicOpener {
  return (config, onNoiseSuppressionLost) => {
    const ctx = engine.context() as unknown as AudioContext;
    const deps: PipelineDeps = {
      context: ctx as unknown as PipeContext,
      monitorBus: engine.bus('monitor') as unknown as PipeNode,
      devices: globalThis.navigator?.mediaDevices,
      createGate: () => createGate(ctx),
      createSuppressor: (mode, channels, onError) => createSuppressor(ctx, mode, channels, onError),
      createEffectRack: platformEffectRack,
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      log: (message, error) => console.error(message, error),
    };
    return openPipeline(deps, config, onNoiseSuppressionLost);
  };
}
