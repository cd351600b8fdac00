import type { Channel } from '@jabberden/contract';
import { orderedChannels } from '../../core/stores/index.ts';

// Moving a channel in the list: by a step, or before or after another one.

export type MoveTarget = { by: number } | { before: string } | { after: string };

/** The new order of all ids, or null when the move changes nothing or cannot be made. */
export function planMove(
  ids: readonly string[],
  channelId: string,
  target: MoveTarget,
): string[] | null {
  const from = ids.indexOf(channelId);
  if (from < 0) return null;
  const rest = ids.filter((_, i) => i !== from);
  let to: number;
  if ('by' in target) to = from + target.by;
  else if ('before' in target) to = rest.indexOf(target.before);
  else {
    to = rest.indexOf(target.after) + 1;
    if (to === 0) return null; // not found
  }
  if (to < 0 || to > rest.length || to === from) return null;
  rest.splice(to, 0, channelId);
  return rest;
}

/** Dropping on the first half of an entry puts the dragged channel before it, on the second after it. */
export function dropTarget(overId: string, offset: number, size: number): MoveTarget {
  return offset < size / 2 ? { before: overId } : { after: overId };
}

export interface MoveDeps {
  channels(): Readonly<Record<string, Channel>>;
  /** Sets positions from a full id list, as `channels.reordered` does. */
  applyOrder(ids: readonly string[]): void;
  putChannel(channel: Channel): void;
  /** `channels.reorder`. */
  reorder(ids: string[]): Promise<unknown>;
  /** Tells of any sign that the service's order is known: a `channels.reordered` or a ready snapshot. */
  onOrderNews(listener: () => void): () => void;
  toastError(failure: unknown): void;
}

export type MoveOutcome = 'unchanged' | 'moved' | 'failed';

/**
 * Moves at once and tells the service. When the service refuses, the positions
 * this move set are put back; a change that came in meanwhile is kept, and once
 * the service has told its own order nothing is put back at all.
 */
export async function moveChannel(
  deps: MoveDeps,
  channelId: string,
  target: MoveTarget,
): Promise<MoveOutcome> {
  const before = deps.channels();
  const ids = planMove(
    orderedChannels({ ...before }).map((c) => c.id),
    channelId,
    target,
  );
  if (!ids) return 'unchanged';
  let told = false;
  const off = deps.onOrderNews(() => {
    told = true;
  });
  deps.applyOrder(ids);
  const placed = deps.channels();
  try {
    await deps.reorder(ids);
    return 'moved';
  } catch (failure) {
    if (!told) {
      const now = deps.channels();
      for (const id of ids) {
        const held = now[id];
        const was = before[id];
        const set = placed[id];
        if (held && was && set && held.position === set.position && held.position !== was.position)
          deps.putChannel({ ...held, position: was.position });
      }
    }
    deps.toastError(failure);
    return 'failed';
  } finally {
    off();
  }
}
