import { useEffect, useState } from 'react';
import { bridge } from '../bridge/index.ts';
import { createSettingsStore, type Setting } from './store.ts';

/** The page's one settings store. */
export const settings = createSettingsStore(bridge);

// A change made just before the window closes is written rather than lost.
window.addEventListener('pagehide', () => void settings.flush());

/** A setting's value for a screen: `fallback` until read, when absent, and when it breaks its record. */
export function useSetting<T>(setting: Setting<T>, fallback: T): T {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    // Only the latest read counts: an earlier one may finish after it.
    let epoch = 0;
    const load = () => {
      const mine = ++epoch;
      void settings.get(setting).then((v) => {
        if (mine === epoch) setValue(v);
      });
    };
    load();
    const off = settings.subscribe(setting.key, load);
    return () => {
      epoch += 1;
      off();
    };
  }, [setting]);
  return value ?? fallback;
}

export { SETTINGS, type StageVolume } from './keys.ts';
export {
  createSettingsStore,
  defineSetting,
  SAVE_DELAY_MS,
  schemaSetting,
  SETTING_PREFIX,
  SETTINGS_FILE,
  type Setting,
  type SettingsStore,
} from './store.ts';
