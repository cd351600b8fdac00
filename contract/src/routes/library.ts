// The own playlists and the Dumpert and YouTube catalogues.
import { z } from 'zod';
import * as r from '../records/index.ts';
import { Identifier, Ok } from '../schema.ts';
import { def, IdParams, perMinute, type RouteDef } from './define.ts';

export const PlaylistItemParams = z.object({ id: Identifier, itemId: Identifier });
export const DumpertVideoParams = z.object({ id: r.DumpertSourceId });
export const DumpertCommentsParams = z.object({
  id: r.DumpertSourceId.pipe(r.DumpertCommentsVideoId),
});
export const YoutubeVideoParams = z.object({ id: r.YoutubeSourceId });
export const YoutubeListParams = z.object({ id: r.YoutubeListId });

export const libraryRoutes = {
  'playlists.list': def({
    method: 'GET',
    path: '/api/playlists',
    access: 'member',
    answer: r.PlaylistList,
  }),
  'playlists.create': def({
    method: 'POST',
    path: '/api/playlists',
    access: 'member',
    body: r.PlaylistNameBody,
    answer: r.PlaylistWithItems,
  }),
  'playlists.get': def({
    method: 'GET',
    path: '/api/playlists/:id',
    access: 'member',
    params: IdParams,
    answer: r.PlaylistWithItems,
  }),
  'playlists.rename': def({
    method: 'PATCH',
    path: '/api/playlists/:id',
    access: 'member',
    params: IdParams,
    body: r.PlaylistNameBody,
    answer: r.PlaylistWithItems,
  }),
  'playlists.delete': def({
    method: 'DELETE',
    path: '/api/playlists/:id',
    access: 'member',
    params: IdParams,
    answer: Ok,
  }),
  'playlists.addItems': def({
    method: 'POST',
    path: '/api/playlists/:id/items',
    access: 'member',
    params: IdParams,
    body: r.PlaylistAddBody,
    answer: r.PlaylistWithItems,
  }),
  'playlists.removeItem': def({
    method: 'DELETE',
    path: '/api/playlists/:id/items/:itemId',
    access: 'member',
    params: PlaylistItemParams,
    answer: r.PlaylistWithItems,
  }),
  'playlists.reorder': def({
    method: 'PUT',
    path: '/api/playlists/:id/order',
    access: 'member',
    params: IdParams,
    body: r.PlaylistOrderBody,
    answer: r.PlaylistWithItems,
  }),

  // Dumpert and YouTube catalogues
  'dumpert.reeten': def({
    method: 'GET',
    path: '/api/dumpert/reeten',
    access: 'member',
    query: r.DumpertReetenQuery,
    answer: r.DumpertVideoPage,
  }),
  'dumpert.browse': def({
    method: 'GET',
    path: '/api/dumpert/browse',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    query: r.DumpertBrowseQuery,
    answer: r.DumpertVideoPage,
  }),
  'dumpert.search': def({
    method: 'GET',
    path: '/api/dumpert/search',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    query: r.DumpertSearchQuery,
    answer: r.DumpertVideoPage,
  }),
  'dumpert.video': def({
    method: 'GET',
    path: '/api/dumpert/videos/:id',
    access: 'member',
    params: DumpertVideoParams,
    answer: r.DumpertVideo,
  }),
  'dumpert.comments': def({
    method: 'GET',
    path: '/api/dumpert/videos/:id/comments',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    params: DumpertCommentsParams,
    query: r.DumpertCommentsQuery,
    answer: r.DumpertCommentsPage,
  }),
  'dumpert.status': def({
    method: 'GET',
    path: '/api/dumpert/status',
    access: 'member',
    answer: r.DumpertCatalogueStatus,
  }),
  'dumpert.resync': def({
    method: 'POST',
    path: '/api/dumpert/resync',
    access: 'admin',
    answer: r.DumpertCatalogueStatus,
  }),
  'youtube.comments': def({
    method: 'GET',
    path: '/api/youtube/videos/:id/comments',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    params: YoutubeVideoParams,
    query: r.YoutubeCommentsQuery,
    answer: r.YoutubeCommentsPage,
  }),
  'youtube.search': def({
    method: 'GET',
    path: '/api/youtube/search',
    access: 'member',
    rateLimit: perMinute(10, 'user'),
    query: r.YoutubeSearchQuery,
    answer: r.YoutubeSearchAnswer,
  }),
  'youtube.trending': def({
    method: 'GET',
    path: '/api/youtube/trending',
    access: 'member',
    answer: r.YoutubeSearchAnswer,
  }),
  'youtube.playlist': def({
    method: 'GET',
    path: '/api/youtube/playlists/:id',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    params: YoutubeListParams,
    query: r.YoutubePlaylistQuery,
    answer: r.YoutubePlaylistPage,
  }),
} as const satisfies Record<string, RouteDef>;
