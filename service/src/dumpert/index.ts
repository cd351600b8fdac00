import type { ServiceCore } from '../core.ts';
import type { DumpertLookup } from './lookup.ts';

// The routes and the stage reach the Dumpert lookup of their service through its core.
const lookups = new WeakMap<ServiceCore, DumpertLookup>();

export function attachDumpert(core: ServiceCore, lookup: DumpertLookup): void {
  lookups.set(core, lookup);
}

export function dumpertOf(core: ServiceCore): DumpertLookup | null {
  return lookups.get(core) ?? null;
}

export {
  DEFAULT_DUMPERT_API,
  DumpertLookup,
  itemFromInfo,
  type DumpertLookupOptions,
} from './lookup.ts';
