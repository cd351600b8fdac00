import { afterEach, describe, expect, it } from 'vitest';
import { modules } from '../core/modules/registry.tsx';
import { uiStore } from '../core/stores/ui.ts';
import { libraryModule } from './module.tsx';
import { libraryStore, resetLibrary } from './state.ts';

afterEach(() => {
  resetLibrary();
  uiStore.setState({ sidePanel: null });
});

describe('the library module', () => {
  it('opens the panel with a previewed link in its paste box, and keeps it open', async () => {
    const entry = libraryModule();
    expect(entry.Panel).not.toBe(modules.library.Panel);
    await entry.previewLink('  https://www.youtube.com/watch?v=dQw4w9WgXcQ ');
    expect(uiStore.getState().sidePanel).toBe('library');
    expect(libraryStore.getState().pasted).toBe('https://www.youtube.com/watch?v=dQw4w9WgXcQ');
    await entry.previewLink('https://www.dumpert.nl/item/100012345_0a1b2c3d');
    expect(uiStore.getState().sidePanel).toBe('library');
  });
});
