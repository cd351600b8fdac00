import { createBridge } from './bridge.ts';

/** The page's bridge, decided once when the client starts. */
export const bridge = createBridge(window);

export type { Bridge, TrayVoiceState } from './bridge.ts';
export type { HostCommand } from './commands.ts';
export type { PlatformKind, RuntimeMode } from './host.ts';
export type { ShortcutSettings, ShortcutStatus, Unsubscribe } from './shortcuts.ts';
export type { DeepLink, DeepLinkKind } from './deepLinks.ts';
