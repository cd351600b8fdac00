// Releases of the desktop program. The publisher's tools call the table's routes, never the
// client; the desktop host checks for updates at `updateEndpoint`.
import { z } from 'zod';
import * as r from '../records/index.ts';
import { text } from '../schema.ts';
import { Version } from '../values.ts';
import { def, perMinute, type RouteDef } from './define.ts';

export const ReleaseParams = z.object({ version: Version, platform: r.ReleasePlatform });

export const releaseRoutes = {
  'releases.latest': def({
    method: 'GET',
    path: '/api/releases/latest',
    access: 'public',
    rateLimit: perMinute(120, 'ip'),
    answer: r.LatestRelease,
  }),
  'releases.publish': def({
    method: 'PUT',
    path: '/api/releases/:version/:platform',
    access: 'release',
    rateLimit: perMinute(20, 'ip'),
    params: ReleaseParams,
    multipart: {
      files: { installer: { optional: false }, update: { optional: true } },
      fields: r.ReleaseUploadFields,
    },
    answer: r.Release,
  }),
} as const satisfies Record<string, RouteDef>;

/**
 * The desktop host's update check, outside the table: three path segments after
 * /api/update/. An answer without content (204) means there is no update.
 */
export const updateEndpoint = {
  method: 'GET',
  path: '/api/update/:target/:arch/:current_version',
  access: 'public',
  params: z.object({
    target: text({ min: 1, max: 64 }),
    arch: text({ min: 1, max: 64 }),
    current_version: text({ min: 1, max: 64 }),
  }),
  answer: r.UpdateManifest,
  noUpdateStatus: 204,
} as const;
