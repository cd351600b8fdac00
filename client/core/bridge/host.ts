// The desktop host marks the page before any page code runs by defining this
// frozen global (see the host's bridge script). Its presence is host mode.

export type PlatformKind = 'windows' | 'macos' | 'other';
export type RuntimeMode = 'host' | 'browser';

export interface HostMarker {
  readonly platform: string;
  readonly serviceOrigin: string;
  readonly version: string;
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

/** The slice of `window` the bridge needs; tests hand in their own. */
export interface BridgeWindow {
  __JABBERDEN_HOST__?: unknown;
  navigator: { userAgent: string };
  open(url: string, target: string, features: string): unknown;
  /** The page's notification API, where the browser has one. */
  Notification?: unknown;
  focus?(): void;
  addEventListener: Window['addEventListener'];
  removeEventListener: Window['removeEventListener'];
}

declare global {
  interface Window {
    __JABBERDEN_HOST__?: HostMarker;
  }
}

export function readHostMarker(win: BridgeWindow): HostMarker | null {
  const marker = win.__JABBERDEN_HOST__;
  if (typeof marker !== 'object' || marker === null) return null;
  const m = marker as Partial<HostMarker>;
  return typeof m.invoke === 'function' && typeof m.listen === 'function' ? (marker as HostMarker) : null;
}

export function hostPlatform(marker: HostMarker): PlatformKind {
  return marker.platform === 'macos' || marker.platform === 'windows' ? marker.platform : 'other';
}

/** Browser mode: Mac first (its user-agent text never says Windows), then Windows. */
export function platformFromUserAgent(userAgent: string): PlatformKind {
  if (userAgent.includes('Macintosh') || userAgent.includes('Mac OS X')) return 'macos';
  if (userAgent.includes('Windows')) return 'windows';
  return 'other';
}
