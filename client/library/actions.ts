import type { MediaRequest, StageState } from '@jabberden/contract';
import { api, ApiError } from '../core/api/index.ts';
import { acceptStage, stagesStore } from '../core/stores/stages.ts';
import { toast } from '../core/ui/toast/toasts.ts';
import { addedText, loadedText, planAdd, QUEUE_FULL, queueRoom, type AddMode } from './plan.ts';
import { libraryStore } from './state.ts';

// The stage actions the library's tabs share. The stage changes only by the states the
// service answers with; a Spotify mixing answer turns into the question to replace.

const isCode = (error: unknown, code: string) => error instanceof ApiError && error.code === code;

const command = (channelId: string, body: Parameters<typeof api<'stage.command'>>[1]['body']) =>
  api('stage.command', { params: { id: channelId }, body });

/** Plays one item now, from `startMs` when given. */
export async function playNow(
  channelId: string,
  media: MediaRequest,
  title: string | null,
): Promise<boolean> {
  try {
    acceptStage(await command(channelId, { type: 'play', media, clearQueue: false }));
    toast.success({ title: title ? `Op het podium: ${title}` : 'Op het podium' });
    return true;
  } catch (error) {
    if (isCode(error, 'stage_mixed_spotify'))
      libraryStore.setState({ mixed: { kind: 'inputs', channelId, items: [media] } });
    else toast.error({ failure: error });
    return false;
  }
}

/** Adds items next or last, in batches that fit the queue; answers how many went on. */
export async function addItems(
  channelId: string,
  inputs: readonly MediaRequest[],
  mode: AddMode,
  options: { title?: string | null; total?: number } = {},
): Promise<number> {
  const before = stagesStore.getState().stages[channelId];
  const plan = planAdd(inputs, queueRoom(before?.queue.length ?? 0), mode);
  if (plan.batches.length === 0) {
    toast.error({ title: QUEUE_FULL });
    return 0;
  }
  let dropped = plan.dropped;
  let added = 0;
  let started = false;
  for (const [i, batch] of plan.batches.entries()) {
    let state: StageState;
    try {
      state = await command(channelId, { type: 'add', items: batch, mode });
    } catch (error) {
      if (i === 0 && isCode(error, 'stage_mixed_spotify')) {
        libraryStore.setState({ mixed: { kind: 'inputs', channelId, items: plan.batches.flat() } });
        return 0;
      }
      if (isCode(error, 'queue_full')) {
        dropped += plan.batches.slice(i).reduce((n, b) => n + b.length, 0);
        break;
      }
      toast.error({ failure: error });
      break;
    }
    acceptStage(state);
    if (i === 0) started = (before?.current ?? null) === null && state.current !== null;
    added += batch.length;
  }
  if (added === 0) {
    if (dropped > 0) toast.error({ title: QUEUE_FULL });
    return 0;
  }
  if (options.total !== undefined) dropped = Math.max(dropped, options.total - added);
  toast.success(addedText({ started, mode, added, dropped, title: options.title ?? null }));
  return added;
}

/** Plays the inputs as a list: the first with the queue cleared, the rest last. */
export async function playList(channelId: string, inputs: readonly MediaRequest[]): Promise<void> {
  const [first, ...rest] = inputs;
  if (!first) return;
  try {
    acceptStage(await command(channelId, { type: 'play', media: first, clearQueue: true }));
  } catch (error) {
    toast.error({ failure: error });
    return;
  }
  if (rest.length > 0) await addItems(channelId, rest, 'last');
  else toast.success({ title: 'Op het podium' });
}

/** Loads a playlist onto the stage. */
export async function loadPlaylist(
  channelId: string,
  playlistId: string,
  mode: 'replace' | 'append',
  shuffle: boolean,
): Promise<boolean> {
  try {
    const res = await api('stage.loadPlaylist', {
      params: { id: channelId },
      body: { playlistId, mode, shuffle },
    });
    acceptStage(res.stage);
    toast.success(loadedText(mode, shuffle, res.dropped));
    return true;
  } catch (error) {
    if (mode === 'append' && isCode(error, 'stage_mixed_spotify'))
      libraryStore.setState({ mixed: { kind: 'playlist', channelId, playlistId, shuffle } });
    else toast.error({ failure: error });
    return false;
  }
}

/** Opens the library panel with this text in its paste box. */
export function previewText(text: string): void {
  libraryStore.setState({ pasted: text.trim() === '' ? null : text.trim() });
}
