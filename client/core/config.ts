import type { Bridge } from './bridge/index.ts';

/** This client's version (build.env): sent when identifying, compared with the service's minimum. */
export const CLIENT_VERSION: string = __JABBERDEN_CLIENT_VERSION__;

/** Build settings, resolved from build.env when the client was built. */
export const BUILD_SETTINGS: Readonly<Record<string, string>> = __JABBERDEN_SETTINGS__;

/**
 * The service origin: the host's, inside the desktop host; the page's own
 * when the service serves the page over http(s); else the build setting.
 */
export function resolveServiceOrigin(
  bridge: Pick<Bridge, 'hostServiceOrigin'>,
  location: Pick<Location, 'protocol' | 'origin'>,
  developmentServer: boolean = import.meta.env.DEV,
): string {
  if (bridge.hostServiceOrigin) return bridge.hostServiceOrigin;
  // The development server of the client is not the service; the build setting names it.
  if (!developmentServer && (location.protocol === 'http:' || location.protocol === 'https:')) return location.origin;
  return BUILD_SETTINGS.JABBERDEN_SERVICE_ORIGIN ?? '';
}
