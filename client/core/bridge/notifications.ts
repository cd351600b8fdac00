import { log } from '../log.ts';
import type { HostCommand } from './commands.ts';
import type { HostMarker } from './host.ts';

// System notifications: the host's notification service inside the host, the
// page's Notification API in a browser. A notification that cannot be shown
// is answered with false, never an error: the caller only tells the member.

/** What the system says about notifications from this program. */
export type NotificationPermissionState = 'granted' | 'denied' | 'unknown';

/** The host event a click on one of our notifications becomes. */
export const NOTIFICATION_ACTION_EVENT = 'notification://action-performed';
/** Click handlers kept at most; older ones are dropped first. */
export const MAX_CLICK_HANDLERS = 50;

export interface Notifier {
  /** Shows a notification; true when it was shown. `onClick` runs when the member activates it. */
  notify(title: string, body: string, onClick?: () => void): Promise<boolean>;
  permission(): Promise<NotificationPermissionState>;
}

/** The slice of the page's Notification API the browser mode uses. */
export interface PageNotifications {
  readonly permission: NotificationPermission;
  requestPermission(): Promise<NotificationPermission>;
  new (
    title: string,
    options?: NotificationOptions,
  ): { onclick: ((event: Event) => unknown) | null; close(): void };
}

type Invoke = (cmd: HostCommand, args?: object) => Promise<unknown>;

/** Host mode: ask, show with an id, and hand clicks back to the notification's handler. */
export function createHostNotifier(deps: {
  invoke: Invoke;
  listen: HostMarker['listen'];
  showMainWindow: () => Promise<void>;
}): Notifier {
  const handlers = new Map<number, () => void>();
  let nextId = 1;
  let listening: Promise<boolean> | null = null;

  const onAction = (payload: unknown) => {
    const { id, action } = (payload ?? {}) as { id?: unknown; action?: unknown };
    if (action !== 'tap' || typeof id !== 'number') return;
    const handler = handlers.get(id);
    if (!handler) return;
    handlers.delete(id);
    void deps.showMainWindow().then(() => {
      try {
        handler();
      } catch (error) {
        log.error('a notification click handler failed', error);
      }
    });
  };

  // Installed once, on first need; after a failure the next notification tries again.
  const listen = (): Promise<boolean> => {
    listening ??= (async () => {
      const off = deps.listen(NOTIFICATION_ACTION_EVENT, onAction);
      try {
        await deps.invoke('plugin:notification|register_listener', { event: 'actionPerformed' });
        return true;
      } catch (error) {
        off();
        listening = null;
        log.error('clicks on notifications are not available', error);
        return false;
      }
    })();
    return listening;
  };

  const granted = async (): Promise<boolean> => {
    if ((await deps.invoke('plugin:notification|is_permission_granted')) === true) return true;
    return (await deps.invoke('plugin:notification|request_permission')) === 'granted';
  };

  return {
    async notify(title, body, onClick) {
      try {
        if (!(await granted())) return false;
      } catch (error) {
        log.error('notifications are not available', error);
        return false;
      }
      const id = nextId++;
      if (onClick && (await listen())) {
        handlers.set(id, onClick);
        // A Map iterates in insertion order: the first key is the oldest handler.
        while (handlers.size > MAX_CLICK_HANDLERS)
          handlers.delete(handlers.keys().next().value as number);
      }
      try {
        await deps.invoke('plugin:notification|notify', { id, title, body });
        return true;
      } catch (error) {
        handlers.delete(id);
        log.error('the notification could not be shown', error);
        return false;
      }
    },

    async permission() {
      try {
        return (await deps.invoke('plugin:notification|is_permission_granted')) === true
          ? 'granted'
          : 'unknown';
      } catch {
        return 'unknown';
      }
    },
  };
}

/** Browser mode: the page's Notification API; a click brings the page's window forward. */
export function createPageNotifier(
  api: PageNotifications | undefined,
  focusWindow: () => void,
): Notifier {
  return {
    async notify(title, body, onClick) {
      if (!api) return false;
      try {
        let permission = api.permission;
        if (permission === 'default') permission = await api.requestPermission();
        if (permission !== 'granted') return false;
        const shown = new api(title, { body });
        shown.onclick = () => {
          focusWindow();
          shown.close();
          try {
            onClick?.();
          } catch (error) {
            log.error('a notification click handler failed', error);
          }
        };
        return true;
      } catch (error) {
        // Some browsers have the API but refuse to construct (they want a service worker).
        log.error('the notification could not be shown', error);
        return false;
      }
    },

    async permission() {
      if (!api) return 'denied';
      return api.permission === 'default' ? 'unknown' : api.permission;
    },
  };
}
