import { log } from '../log.ts';
import type { HostCommand } from './commands.ts';
import { DeepLinkHub } from './deepLinks.ts';
import { fallbackDeviceLabel, labelFromHostName } from './deviceLabel.ts';
import {
  hostPlatform,
  platformFromUserAgent,
  readHostMarker,
  type BridgeWindow,
  type HostMarker,
  type PlatformKind,
  type RuntimeMode,
} from './host.ts';
import { createKeyboardFallback } from './keyboardFallback.ts';
import { createHostNotifier, createPageNotifier, type Notifier, type PageNotifications } from './notifications.ts';
import { ListenerSet, type ShortcutSettings, type ShortcutStatus, type Unsubscribe } from './shortcuts.ts';

interface TrayVoiceState {
  connected: boolean;
  muted: boolean;
  deafened: boolean;
}

const HOST_EVENTS = {
  ptt: 'jabberden://ptt',
  toggleMute: 'jabberden://toggle-mute',
  toggleDeafen: 'jabberden://toggle-deafen',
  leaveVoice: 'jabberden://leave-voice',
  deepLink: 'deep-link://new-url',
} as const;

export type Bridge = ReturnType<typeof createBridge>;

/** The scheme of an address ("mailto:"), or the text itself when it has none. */
function schemeOf(address: string): string {
  return /^[a-z][a-z0-9+.-]*:/i.exec(address)?.[0] ?? address;
}

function webAddress(address: string): string {
  let url: URL | null = null;
  try {
    url = new URL(address);
  } catch {
    url = null;
  }
  if (!url || (url.protocol !== 'https:' && url.protocol !== 'http:')) {
    throw new Error(`Alleen webadressen kunnen open: ${url ? url.protocol : schemeOf(address)}`);
  }
  return url.href;
}

/**
 * The client's one way to the desktop host. Mode and platform are decided
 * once; in a browser every operation has a quiet fallback.
 */
export function createBridge(win: BridgeWindow) {
  const host: HostMarker | null = readHostMarker(win);
  const mode: RuntimeMode = host ? 'host' : 'browser';
  const platform: PlatformKind = host ? hostPlatform(host) : platformFromUserAgent(win.navigator.userAgent);

  const listenerFailed = (error: unknown) => log.error('shortcut listener failed', error);
  const pushToTalk = new ListenerSet<[pressed: boolean]>(listenerFailed);
  const toggleMute = new ListenerSet<[]>(listenerFailed);
  const toggleDeafen = new ListenerSet<[]>(listenerFailed);
  const deepLinks = new DeepLinkHub();
  let deepLinksStarted = false;
  let label: Promise<string> | null = null;

  const invoke = (cmd: HostCommand, args: object = {}): Promise<unknown> =>
    host ? host.invoke(cmd, args) : Promise.reject(new Error(`${cmd} needs the desktop host`));

  const subscribe = (event: string, handler: (payload: unknown) => void): Unsubscribe => {
    if (!host) throw new Error(`${event} needs the desktop host`);
    return host.listen(event, handler);
  };

  // Host shortcut events are subscribed once, for the page's life.
  let keyboard: ReturnType<typeof createKeyboardFallback> | null = null;
  if (host) {
    host.listen(HOST_EVENTS.ptt, (payload) => {
      const pressed = (payload as { pressed?: unknown } | null)?.pressed;
      if (typeof pressed === 'boolean') pushToTalk.emit(pressed);
    });
    host.listen(HOST_EVENTS.toggleMute, () => toggleMute.emit());
    host.listen(HOST_EVENTS.toggleDeafen, () => toggleDeafen.emit());
  } else {
    keyboard = createKeyboardFallback(win as Window, {
      pushToTalk: (pressed) => pushToTalk.emit(pressed),
      toggleMute: () => toggleMute.emit(),
      toggleDeafen: () => toggleDeafen.emit(),
    });
  }

  const showMainWindow = async (): Promise<void> => {
    if (!host) return;
    try {
      await invoke('show_main_window');
    } catch (error) {
      log.error('Could not show the window', error);
    }
  };

  const notifier: Notifier = host
    ? createHostNotifier({ invoke, listen: (event, handler) => host.listen(event, handler), showMainWindow })
    : createPageNotifier(
        typeof win.Notification === 'function' ? (win.Notification as PageNotifications) : undefined,
        () => win.focus?.(),
      );

  return {
    mode,
    platform,
    isHost: host !== null,
    /** Service origin as the host was built with it; null in a browser. */
    hostServiceOrigin: host ? host.serviceOrigin : null,
    invoke,
    subscribe,

    async announceReady(): Promise<void> {
      if (!host) return;
      try {
        await invoke('app_ready');
      } catch (error) {
        log.error('app_ready failed', error);
      }
    },

    showMainWindow,

    /** Shows a system notification; true when it was shown. A click runs `onClick` with the window in front. */
    notify: (title: string, body: string, onClick?: () => void): Promise<boolean> =>
      notifier.notify(title, body, onClick),
    /** "granted", "denied" (a browser without notifications, or the member said no) or "unknown". */
    notificationPermission: () => notifier.permission(),

    async updateTray(state: TrayVoiceState): Promise<void> {
      if (!host) return;
      try {
        await invoke('tray_voice', { connected: state.connected, muted: state.muted, deafened: state.deafened });
      } catch (error) {
        log.error('Could not update the tray menu', error);
      }
    },

    async frameCursor(idle: boolean | null): Promise<boolean> {
      if (!host) return false;
      return (await invoke('frame_cursor', { idle })) === true;
    },

    onLeaveVoice(listener: () => void): Unsubscribe {
      if (!host) return () => {};
      return host.listen(HOST_EVENTS.leaveVoice, () => listener());
    },

    async setShortcuts(settings: ShortcutSettings): Promise<ShortcutStatus> {
      const args = {
        pushToTalk: settings.pushToTalk,
        toggleMute: settings.toggleMute,
        toggleDeafen: settings.toggleDeafen,
      };
      if (keyboard) return keyboard.set(args);
      return (await invoke('shortcuts_set', args)) as ShortcutStatus;
    },

    onPushToTalk: (listener: (pressed: boolean) => void): Unsubscribe => pushToTalk.add(listener),
    onToggleMute: (listener: () => void): Unsubscribe => toggleMute.add(listener),
    onToggleDeafen: (listener: () => void): Unsubscribe => toggleDeafen.add(listener),

    /** Opens an http(s) address outside the page: the system browser, or a new tab. */
    async openWebAddress(address: string): Promise<void> {
      const url = webAddress(address);
      if (host) {
        await invoke('plugin:opener|open_url', { url });
      } else {
        win.open(url, '_blank', 'noopener,noreferrer');
      }
    },

    /** The label of this computer in the member's login sessions; computed once. */
    deviceLabel(): Promise<string> {
      label ??= (async () => {
        if (host) {
          try {
            const name = await invoke('plugin:os|hostname');
            const fromHost = typeof name === 'string' ? labelFromHostName(name) : '';
            if (fromHost) return fromHost;
          } catch {
            // falls back to the program and platform below
          }
        }
        return fallbackDeviceLabel(mode, platform, win.navigator.userAgent);
      })();
      return label;
    },

    deepLinks,

    /** Host mode: links arriving while running, then those the program started with. */
    async startDeepLinks(): Promise<void> {
      if (!host || deepLinksStarted) return;
      deepLinksStarted = true;
      const receiveAll = (links: unknown) => {
        if (Array.isArray(links)) for (const link of links) if (typeof link === 'string') deepLinks.receive(link);
      };
      try {
        host.listen(HOST_EVENTS.deepLink, receiveAll);
        receiveAll(await invoke('plugin:deep-link|get_current'));
      } catch (error) {
        log.error('deep links are not available', error);
      }
    },
  };
}
