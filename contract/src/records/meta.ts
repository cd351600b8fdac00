// Service information and releases.
import { z } from 'zod';
import { int, text, Timestamp } from '../schema.ts';
import { Version } from '../values.ts';

export const ServiceMeta = z.object({
  name: text(),
  serverVersion: text(),
  protocol: int(),
  minClientVersion: text(),
  publicUrl: text(),
  features: z.object({
    youtubeSearch: z.boolean(),
    youtubeComments: z.boolean().optional(),
    spotifyClientId: text().nullable(),
    voice: z.boolean(),
  }),
  serverTime: Timestamp,
});
export type ServiceMeta = z.output<typeof ServiceMeta>;

const releasePlatforms = ['macos', 'windows'] as const;
export const ReleasePlatform = z.enum(releasePlatforms);
export type ReleasePlatform = (typeof releasePlatforms)[number];

export const ReleaseAsset = z.object({
  url: text(),
  fileName: text(),
  size: int({ min: 1 }),
});

export const Release = z.object({
  version: Version,
  publishedAt: Timestamp,
  notes: text(),
  platforms: z.object({ macos: ReleaseAsset.optional(), windows: ReleaseAsset.optional() }),
});
export type Release = z.output<typeof Release>;

export const LatestRelease = z.object({ release: Release.nullable() });

/** The answer of the update endpoint to the desktop host's update check. */
export const UpdateManifest = z.object({
  version: text(),
  notes: text(),
  pub_date: text(),
  url: text(),
  signature: text(),
});
export type UpdateManifest = z.output<typeof UpdateManifest>;

export const ReleaseUploadFields = z.object({
  signature: text({ min: 1, max: 4000 }),
  installerSignature: text({ min: 1, max: 4000 }).optional(),
  notes: text({ max: 4000 }).default(''),
});

// Output types of the records above.
export type ReleaseAsset = z.output<typeof ReleaseAsset>;
export type LatestRelease = z.output<typeof LatestRelease>;
export type ReleaseUploadFields = z.output<typeof ReleaseUploadFields>;
