import { lazyScreen } from '../core/modules/lazyScreen.tsx';
import { modules, type FeatureModules } from '../core/modules/registry.tsx';
import { uiStore } from '../core/stores/ui.ts';
import { Placeholder } from '../core/ui/Placeholder.tsx';
import { previewText } from './actions.ts';

// The `library` module's entry: the panel, loaded the first time it opens.

const Panel = lazyScreen<{ channelId: string | null }>(
  async () => ({ default: (await import('./Panel.tsx')).LibraryPanel }),
  <Placeholder label="Bibliotheek laden" bars={5} />,
);

/** Opens the library panel with the text in its paste box. */
function previewLink(text: string): Promise<unknown> {
  previewText(text);
  if (uiStore.getState().sidePanel !== 'library') uiStore.getState().toggleSidePanel('library');
  return Promise.resolve(null);
}

export function libraryModule(): FeatureModules['library'] {
  return { ...modules.library, Panel, previewLink };
}
