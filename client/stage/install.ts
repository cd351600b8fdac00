import { bridge } from '../core/bridge/index.ts';
import { plugModule } from '../core/modules/registry.tsx';
import { sessionStore } from '../core/session/index.ts';
import { stageModule } from './module.tsx';
import { playerKinds } from './players/index.ts';
import { playerRegistry, plugVoiceSource } from './seams.ts';
import { audioVoiceSource } from './watch.ts';

let installed = false;

/** Puts the stage module into the registry and registers the player kinds; once only. */
export function installStage(): void {
  if (installed) return;
  installed = true;
  for (const [type, kind] of playerKinds({
    env: () => ({ isHost: bridge.isHost, platform: bridge.platform }),
    serviceOrigin: () => sessionStore.getState().server,
  }))
    playerRegistry.register(type, kind);
  // In a voice room the member watches that room's stage.
  plugVoiceSource(audioVoiceSource());
  plugModule('stage', stageModule());
}
