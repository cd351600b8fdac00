import { limits } from '@jabberden/contract';
import type { PlatformKind, RuntimeMode } from './host.ts';

/** A host name as a label: trimmed, without a final ".local", cut to the longest label allowed. */
export function labelFromHostName(name: string): string {
  return name
    .trim()
    .replace(/\.local$/i, '')
    .slice(0, limits.deviceLabelMax)
    .trim();
}

/** The label when no host name is at hand: the program or browser, and the platform. */
export function fallbackDeviceLabel(mode: RuntimeMode, platform: PlatformKind, userAgent: string): string {
  const first = mode === 'host' ? 'Jabberden' : browserName(userAgent);
  if (platform === 'windows') return `${first} op Windows`;
  if (platform === 'macos') return `${first} op macOS`;
  return first;
}

// Order matters: Edge also says Chrome/ and Safari/, Chrome also says Safari/.
function browserName(userAgent: string): string {
  if (userAgent.includes('Edg/')) return 'Edge';
  if (userAgent.includes('Firefox/')) return 'Firefox';
  if (userAgent.includes('Chrome/')) return 'Chrome';
  if (userAgent.includes('Safari/')) return 'Safari';
  return 'Browser';
}
