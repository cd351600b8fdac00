import { createBridge } from './bridge.ts';

/** The page's bridge, decided once when the client starts. */
export const bridge = createBridge(window);

export type { Bridge } from './bridge.ts';
export type { NotificationPermissionState } from './notifications.ts';
