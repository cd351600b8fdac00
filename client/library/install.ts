import { plugModule } from '../core/modules/registry.tsx';
import { registerCoreStore } from '../core/stores/index.ts';
import { libraryModule } from './module.tsx';
import { resetLibrary } from './state.ts';

let installed = false;

/** Puts the library module into the registry; its state goes with a sign-out. Once only. */
export function installLibrary(): void {
  if (installed) return;
  installed = true;
  plugModule('library', libraryModule());
  registerCoreStore({ name: 'library', reset: resetLibrary });
}
