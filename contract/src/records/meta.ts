// Service information and releases.
import { z } from 'zod';
import { int, text, Timestamp } from '../schema.ts';
import { Version } from '../values.ts';

export const ServiceMeta = z.object({
  name: z.string(),
  serverVersion: z.string(),
  protocol: int(),
  minClientVersion: z.string(),
  publicUrl: z.string(),
  features: z.object({
    youtubeSearch: z.boolean(),
    youtubeComments: z.boolean().optional(),
    spotifyClientId: z.string().nullable(),
    voice: z.boolean(),
  }),
  serverTime: Timestamp,
});
export type ServiceMeta = z.output<typeof ServiceMeta>;

export const releasePlatforms = ['macos', 'windows'] as const;
export const ReleasePlatform = z.enum(releasePlatforms);
export type ReleasePlatform = (typeof releasePlatforms)[number];

export const ReleaseAsset = z.object({
  url: z.string(),
  fileName: z.string(),
  size: int({ min: 1 }),
});

export const Release = z.object({
  version: Version,
  publishedAt: Timestamp,
  notes: z.string(),
  platforms: z.object({ macos: ReleaseAsset.optional(), windows: ReleaseAsset.optional() }),
});
export type Release = z.output<typeof Release>;

export const LatestRelease = z.object({ release: Release.nullable() });

/** The answer of the update endpoint to the desktop host's update check. */
export const UpdateManifest = z.object({
  version: z.string(),
  notes: z.string(),
  pub_date: z.string(),
  url: z.string(),
  signature: z.string(),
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
