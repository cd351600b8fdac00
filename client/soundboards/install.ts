import { plugModule } from '../core/modules/registry.tsx';
import { registerCoreStore } from '../core/stores/index.ts';
import { activeBoards } from './boards.ts';
import { soundboardModule } from './module.tsx';
import { deliverPlayed, soundPlayer } from './page.ts';

let installed = false;

/** Puts the soundboard module into the registry and follows the gateway; once only. */
export function installSoundboards(): void {
  if (installed) return;
  installed = true;
  plugModule('soundboard', soundboardModule());
  registerCoreStore({
    name: 'soundboards',
    applyEvent: (event) => {
      if (event.type === 'sound.played') deliverPlayed(event);
    },
    // Sign-out: nothing plays on, and the next account starts on each channel's first board.
    reset: () => {
      soundPlayer.stopAll();
      activeBoards.setState({ byChannel: {} }, true);
    },
  });
}
