import type { MediaItem } from '@jabberden/contract';
import type { ServiceCore } from '../core.ts';
import { mediaForRequest } from '../stage/media.ts';
import type { DumpertLookup } from './lookup.ts';

// The routes and the stage reach the Dumpert lookup of their service through its core.
const lookups = new WeakMap<ServiceCore, DumpertLookup>();

export function attachDumpert(core: ServiceCore, lookup: DumpertLookup): void {
  lookups.set(core, lookup);
}

export function dumpertOf(core: ServiceCore): DumpertLookup | null {
  return lookups.get(core) ?? null;
}

/** A Dumpert item as Dumpert knows it, else as it last played here; null when neither knows it. */
export async function dumpertItem(core: ServiceCore, sourceId: string): Promise<MediaItem | null> {
  const known = await core.storage.knownMedia('dumpert', sourceId);
  return mediaForRequest({ source: 'dumpert', sourceId }, known, dumpertOf(core));
}

export {
  DEFAULT_DUMPERT_API,
  DumpertLookup,
  itemFromInfo,
  type DumpertLookupOptions,
} from './lookup.ts';
