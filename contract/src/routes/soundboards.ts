// Soundboards, their sounds and playing a sound to a channel.
import * as r from '../records/index.ts';
import { Ok } from '../schema.ts';
import { def, IdParams, perMinute, type RouteDef } from './define.ts';

export const soundboardRoutes = {
  'soundboards.list': def({
    method: 'GET',
    path: '/api/soundboards',
    access: 'member',
    query: r.SoundboardListQuery,
    answer: r.SoundboardList,
  }),
  'soundboards.create': def({
    method: 'POST',
    path: '/api/soundboards',
    access: 'member',
    rateLimit: perMinute(10, 'user'),
    body: r.SoundboardCreationBody,
    answer: r.Soundboard,
  }),
  'soundboards.update': def({
    method: 'PATCH',
    path: '/api/soundboards/:id',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.SoundboardChangeBody,
    answer: r.Soundboard,
  }),
  'soundboards.delete': def({
    method: 'DELETE',
    path: '/api/soundboards/:id',
    access: 'member',
    params: IdParams,
    answer: Ok,
  }),
  'sounds.create': def({
    method: 'POST',
    path: '/api/soundboards/:id/sounds',
    access: 'member',
    rateLimit: perMinute(10, 'user'),
    params: IdParams,
    multipart: { files: { file: { optional: false } }, fields: r.SoundUploadFields },
    answer: r.Sound,
  }),
  'sounds.update': def({
    method: 'PATCH',
    path: '/api/sounds/:id',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.SoundChangeBody,
    answer: r.Sound,
  }),
  'sounds.delete': def({
    method: 'DELETE',
    path: '/api/sounds/:id',
    access: 'member',
    params: IdParams,
    answer: Ok,
  }),
  // Counted per 10 seconds, unlike every other limited route.
  'sounds.play': def({
    method: 'POST',
    path: '/api/sounds/:id/play',
    access: 'member',
    rateLimit: { max: 20, perMs: 10_000, per: 'user' },
    params: IdParams,
    body: r.SoundPlayBody,
    answer: Ok,
  }),
} as const satisfies Record<string, RouteDef>;
