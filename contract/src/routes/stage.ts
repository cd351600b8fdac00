// A channel's stage (what plays, the queue, its log and statistics), resolving links to
// media and the own watch history.
import * as r from '../records/index.ts';
import { Ok } from '../schema.ts';
import { def, IdParams, perMinute, type RouteDef } from './define.ts';

export const stageRoutes = {
  'stage.get': def({
    method: 'GET',
    path: '/api/channels/:id/stage',
    access: 'member',
    params: IdParams,
    answer: r.StageState,
  }),
  'stage.command': def({
    method: 'POST',
    path: '/api/channels/:id/stage',
    access: 'member',
    rateLimit: perMinute(240, 'user'),
    params: IdParams,
    body: r.StageCommand,
    answer: r.StageState,
  }),
  'stage.loadPlaylist': def({
    method: 'POST',
    path: '/api/channels/:id/stage/playlist',
    access: 'member',
    rateLimit: perMinute(20, 'user'),
    params: IdParams,
    body: r.PlaylistLoadBody,
    answer: r.PlaylistLoadResult,
  }),
  'stage.log': def({
    method: 'GET',
    path: '/api/channels/:id/stage/log',
    access: 'member',
    params: IdParams,
    query: r.PlayLogQuery,
    answer: r.PlayLogPage,
  }),
  'stage.leftOff': def({
    method: 'GET',
    path: '/api/channels/:id/stage/left-off',
    access: 'member',
    params: IdParams,
    answer: r.LeftOffAnswer,
  }),
  'stage.stats': def({
    method: 'GET',
    path: '/api/channels/:id/stage/stats',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    params: IdParams,
    answer: r.StatisticsAnswer,
  }),
  'stage.resume': def({
    method: 'POST',
    path: '/api/channels/:id/stage/resume',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.ResumeBody,
    answer: r.StageState,
  }),
  'media.resolve': def({
    method: 'POST',
    path: '/api/media/resolve',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    body: r.LinkResolutionBody,
    answer: r.LinkResolutionResult,
  }),
  'history.put': def({
    method: 'PUT',
    path: '/api/history',
    access: 'member',
    body: r.HistoryReportBody,
    answer: Ok,
  }),
  'history.list': def({
    method: 'GET',
    path: '/api/history',
    access: 'member',
    query: r.HistoryQuery,
    answer: r.HistoryPage,
  }),
} as const satisfies Record<string, RouteDef>;
