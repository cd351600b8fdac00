import { createStore } from 'zustand/vanilla';

/**
 * Whether a new version is available or ready to install. The update
 * controls keep it current; the settings navigation shows a dot while true.
 */
export const updateNoticeStore = createStore<{ newVersion: boolean }>(() => ({ newVersion: false }));
