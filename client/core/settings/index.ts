import { bridge } from '../bridge/index.ts';
import { createSettingsStore } from './store.ts';

/** The page's one settings store: settings.json inside the host, local storage in a browser. */
export const settings = createSettingsStore(bridge);

export { SETTINGS } from './keys.ts';
export { defineSetting, schemaSetting } from './store.ts';
