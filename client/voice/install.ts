import { plugAudio } from '../core/audio.ts';
import { plugModule } from '../core/modules/registry.tsx';
import { micPipelinePlugged, plugMicPipeline } from './environment.ts';
import { audioEngine, heldChannel, voiceController } from './index.ts';
import { voiceModule } from './module.tsx';
import type { RawMicContext } from './rawMic.ts';

let installed = false;

/** Puts the voice module into the registry; once only. */
export function installVoice(): void {
  if (installed) return;
  installed = true;
  plugModule('voice', voiceModule());
  const connection = () => voiceController.store.getState().connection;
  plugAudio({
    engine: audioEngine,
    connection,
    heldChannel: () => heldChannel(connection()),
    subscribe: (listener) => voiceController.store.subscribe(listener),
  });
  // Until a processed pipeline is plugged, the microphone is sent as captured.
  if (!micPipelinePlugged()) {
    plugMicPipeline((config) =>
      import('./rawMic.ts').then((m) =>
        m.openRawMic(
          {
            context: () => audioEngine.context() as unknown as RawMicContext,
            monitorBus: () => audioEngine.bus('monitor'),
            devices: globalThis.navigator?.mediaDevices ?? null,
          },
          config,
        ),
      ),
    );
  }
}
