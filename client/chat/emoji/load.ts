import type { MountOptions } from './mount.ts';

// The picker's chunk, read once; a failed read may be tried again.

export type MountPicker = (container: HTMLElement, options: MountOptions) => () => void;

let loading: Promise<MountPicker> | null = null;

export function loadPicker(): Promise<MountPicker> {
  loading ??= import('./mount.ts').then(
    (m) => m.mountPicker,
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}
