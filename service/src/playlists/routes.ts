import {
  limits,
  permissionRules,
  stageTiming,
  type MediaItem,
  type MediaRequest,
  type Playlist,
  type PlaylistWithItems,
} from '@jabberden/contract';
import type { ServiceCore } from '../core.ts';
import { callerOf, OK, type RouteHandler, type RouteHandlers } from '../http/context.ts';
import { ApiFailure, notAvailableYet } from '../http/errors.ts';
import { randomId } from '../ids.ts';
import { channelOr404 } from '../routes/channels.ts';
import { dumpertOf } from '../dumpert/index.ts';
import { mediaForRequest } from '../stage/media.ts';
import { stagesOf } from '../stage/index.ts';
import { playlistsOf } from './index.ts';
import type { PlaylistItemRow, PlaylistRow, PlaylistStore } from './store.ts';

const texts = {
  gone: 'Deze lijst is er niet meer.',
  itemGone: 'Dat staat niet (meer) op de lijst.',
  notYours: 'Alleen wie de lijst maakte of de groep beheert, mag dat.',
  full: `Deze lijst zit vol (max ${limits.playlistItemsMax}).`,
  unavailable: 'Dit kan de server nu niet afspelen.',
  twice: 'Een item staat twee keer in de volgorde.',
} as const;

function storeOf(core: ServiceCore): PlaylistStore {
  const store = playlistsOf(core);
  if (!store) throw notAvailableYet();
  return store;
}

function listOr404(store: PlaylistStore, id: string): PlaylistRow {
  const row = store.get(id);
  if (!row) throw new ApiFailure('not_found', texts.gone);
  return row;
}

function summary(row: PlaylistRow, items: PlaylistItemRow[]): Playlist {
  return {
    id: row.id,
    name: row.name,
    createdBy: row.createdBy,
    createdAt: row.createdAt,
    updatedAt: row.updatedAt,
    itemCount: items.length,
    totalDurationMs: items.reduce((sum, it) => sum + (it.media.durationMs ?? 0), 0),
    thumbnailUrl: items.find((it) => it.media.thumbnailUrl !== null)?.media.thumbnailUrl ?? null,
  };
}

function full(store: PlaylistStore, row: PlaylistRow): PlaylistWithItems {
  const items = store.items(row.id);
  return {
    ...summary(row, items),
    items: items.map((it) => ({
      id: it.id,
      media: it.media,
      addedBy: it.addedBy,
      addedAt: it.addedAt,
    })),
  };
}

const changed = (core: ServiceCore, playlistId: string | null) =>
  core.publishAll({ type: 'playlists.changed', playlistId });

/**
 * A request's media: a Dumpert item is looked up; otherwise as it last played, else as a
 * playlist holds it.
 */
async function mediaOf(
  core: ServiceCore,
  store: PlaylistStore,
  req: MediaRequest,
): Promise<MediaItem> {
  const known =
    (await core.storage.knownMedia(req.source, req.sourceId)) ??
    store.knownMedia(req.source, req.sourceId);
  const media = await mediaForRequest(req, known, dumpertOf(core));
  if (!media) throw new ApiFailure('media_unavailable', texts.unavailable, { source: req.source });
  return media;
}

const list: RouteHandler<'playlists.list'> = async ({ core }) => {
  const store = storeOf(core);
  return { playlists: store.list().map((row) => summary(row, store.items(row.id))) };
};

const create: RouteHandler<'playlists.create'> = async (ctx) => {
  const store = storeOf(ctx.core);
  const now = ctx.core.now();
  const row: PlaylistRow = {
    id: randomId(),
    name: ctx.body.name,
    createdBy: callerOf(ctx).user.id,
    createdAt: now,
    updatedAt: now,
  };
  store.create(row);
  changed(ctx.core, row.id);
  return full(store, row);
};

const get: RouteHandler<'playlists.get'> = async ({ core, params }) => {
  const store = storeOf(core);
  return full(store, listOr404(store, params.id));
};

const rename: RouteHandler<'playlists.rename'> = async (ctx) => {
  const store = storeOf(ctx.core);
  const row = listOr404(store, ctx.params.id);
  if (!permissionRules.managePlaylist(callerOf(ctx).user, row))
    throw new ApiFailure('forbidden', texts.notYours);
  if (row.name === ctx.body.name) return full(store, row);
  store.rename(row.id, ctx.body.name, ctx.core.now());
  changed(ctx.core, row.id);
  return full(store, listOr404(store, row.id));
};

const remove: RouteHandler<'playlists.delete'> = async (ctx) => {
  const store = storeOf(ctx.core);
  const row = listOr404(store, ctx.params.id);
  if (!permissionRules.managePlaylist(callerOf(ctx).user, row))
    throw new ApiFailure('forbidden', texts.notYours);
  store.delete(row.id);
  changed(ctx.core, row.id);
  return OK;
};

const addItems: RouteHandler<'playlists.addItems'> = async (ctx) => {
  const store = storeOf(ctx.core);
  const row = listOr404(store, ctx.params.id);
  const by = callerOf(ctx).user.id;
  // Refused before any provider lookup, and again inside the write in case of a race.
  if (store.itemCount(row.id) + ctx.body.items.length > limits.playlistItemsMax)
    throw new ApiFailure('conflict', texts.full, {
      room: Math.max(0, limits.playlistItemsMax - store.itemCount(row.id)),
    });
  const now = ctx.core.now();
  const items: Array<Omit<PlaylistItemRow, 'position' | 'playlistId'>> = [];
  for (const req of ctx.body.items)
    items.push({
      id: randomId(),
      media: await mediaOf(ctx.core, store, req),
      addedBy: by,
      addedAt: now,
    });
  if (store.append(row.id, items, limits.playlistItemsMax, now) === 'full')
    throw new ApiFailure('conflict', texts.full, {
      room: Math.max(0, limits.playlistItemsMax - store.itemCount(row.id)),
    });
  changed(ctx.core, row.id);
  return full(store, listOr404(store, row.id));
};

const removeItem: RouteHandler<'playlists.removeItem'> = async ({ core, params }) => {
  const store = storeOf(core);
  const row = listOr404(store, params.id);
  if (!store.removeItem(row.id, params.itemId, core.now()))
    throw new ApiFailure('not_found', texts.itemGone);
  changed(core, row.id);
  return full(store, listOr404(store, row.id));
};

/**
 * The items named come first in the order given; ids no longer on the list are passed
 * over (another member may just have removed them), and items not named keep their
 * order after them.
 */
export function mergedOrder(current: readonly string[], asked: readonly string[]): string[] {
  const present = new Set(current);
  const named = asked.filter((id) => present.has(id));
  const seen = new Set(named);
  return [...named, ...current.filter((id) => !seen.has(id))];
}

const reorder: RouteHandler<'playlists.reorder'> = async ({ core, params, body }) => {
  const store = storeOf(core);
  const row = listOr404(store, params.id);
  if (new Set(body.itemIds).size !== body.itemIds.length)
    throw new ApiFailure('bad_request', texts.twice);
  const current = store.items(row.id).map((it) => it.id);
  const order = mergedOrder(current, body.itemIds);
  if (order.some((id, i) => id !== current[i])) {
    store.setOrder(row.id, order, core.now());
    changed(core, row.id);
  }
  return full(store, listOr404(store, row.id));
};

function shuffled<T>(items: readonly T[]): T[] {
  const out = [...items];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j]!, out[i]!];
  }
  return out;
}

const loadPlaylist: RouteHandler<'stage.loadPlaylist'> = async (ctx) => {
  const channel = await channelOr404(ctx.core, ctx.params.id);
  const store = storeOf(ctx.core);
  const row = listOr404(store, ctx.body.playlistId);
  const engine = stagesOf(ctx.core);
  if (!engine) throw new ApiFailure('internal');
  const media = store.items(row.id).map((it) => it.media);
  if (media.length === 0) throw new ApiFailure('bad_request', 'Deze lijst is nog leeg.');
  const order = ctx.body.shuffle ? shuffled(media) : media;
  return engine.loadMedia(channel, callerOf(ctx).user.id, order, ctx.body.mode);
};

const putHistory: RouteHandler<'history.put'> = async (ctx) => {
  const store = storeOf(ctx.core);
  const { source, sourceId, positionMs, durationMs } = ctx.body;
  // Progress is kept only for media this service knows (it played, or stands on a list).
  const known =
    (await ctx.core.storage.knownMedia(source, sourceId)) ?? store.knownMedia(source, sourceId);
  if (!known) throw new ApiFailure('not_found', 'Dat afspelen is er niet (meer).');
  const duration = durationMs ?? known.durationMs;
  const position = duration === null ? positionMs : Math.min(positionMs, duration);
  store.putProgress(callerOf(ctx).user.id, {
    media: known,
    positionMs: Math.round(position),
    // Within the window in which a player's end report counts, the item was seen to the end.
    completed: duration !== null && position >= duration - stageTiming.endedReportWindowMs,
    watchedAt: ctx.core.now(),
  });
  return OK;
};

const listHistory: RouteHandler<'history.list'> = async (ctx) => {
  const store = storeOf(ctx.core);
  const offset =
    ctx.query.cursor !== undefined && /^\d{1,9}$/.test(ctx.query.cursor)
      ? Number(ctx.query.cursor)
      : 0;
  const rows = store.progress(callerOf(ctx).user.id, offset, ctx.query.limit + 1);
  const page = rows.slice(0, ctx.query.limit);
  return {
    items: page.map((r) => ({
      media: r.media,
      progress: { positionMs: r.positionMs, completed: r.completed, watchedAt: r.watchedAt },
    })),
    nextCursor: rows.length > ctx.query.limit ? String(offset + page.length) : null,
  };
};

export const playlistHandlers: RouteHandlers = {
  'playlists.list': list,
  'playlists.create': create,
  'playlists.get': get,
  'playlists.rename': rename,
  'playlists.delete': remove,
  'playlists.addItems': addItems,
  'playlists.removeItem': removeItem,
  'playlists.reorder': reorder,
  'stage.loadPlaylist': loadPlaylist,
  'history.put': putHistory,
  'history.list': listHistory,
};
