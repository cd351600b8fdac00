import { plugModule } from '../core/modules/registry.tsx';
import { micPipelinePlugged, plugMicPipeline } from './environment.ts';
import { audioEngine } from './index.ts';
import { voiceModule } from './module.tsx';
import type { RawMicContext } from './rawMic.ts';

let installed = false;

/** Puts the voice module into the registry; once only. */
export function installVoice(): void {
  if (installed) return;
  installed = true;
  plugModule('voice', voiceModule());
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
