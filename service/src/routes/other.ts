import {
  failureMessages,
  recogniseLink,
  updateEndpoint,
  parse,
  type LinkResolutionResult,
} from '@jabberden/contract';
import type { FastifyInstance } from 'fastify';
import type { RouteHandler, RouteHandlers } from '../http/context.ts';
import { dumpertItem } from '../dumpert/index.ts';
import { ApiFailure } from '../http/errors.ts';
import { playlistHandlers } from '../playlists/routes.ts';
import { itemFromLink } from '../text.ts';

const meta: RouteHandler<'meta.get'> = async ({ core }) => core.meta();

// The catalogues come with their own subsystems. Until then the lists that clients read
// at start answer with their honest empty state; every route that would change something
// answers "not available yet".

const dumpertStatus: RouteHandler<'dumpert.status'> = async () => ({
  episodes: 0,
  lastSyncAt: null,
  syncing: false,
  lastError: null,
});
const latestRelease: RouteHandler<'releases.latest'> = async () => ({ release: null });

/** What a link is: from the address alone, and for a Dumpert item from Dumpert. */
const resolve: RouteHandler<'media.resolve'> = async ({ body, core }) => {
  const link = recogniseLink(body.url);
  let result: LinkResolutionResult;
  if (link === null) {
    result = { status: 'unsupported', reason: 'Deze link herkent Jabberden niet.' };
  } else if (link.provider === 'youtube-list') {
    result = { status: 'playlist', provider: 'youtube', listId: link.listId };
  } else if (link.provider === 'spotify') {
    result = {
      status: 'link_only',
      provider: 'spotify',
      url: link.url,
      sourceId: link.sourceId,
      reason: 'Spotify-nummers komen via je eigen Spotify-koppeling.',
    };
  } else if (link.provider === 'dumpert') {
    const media = await dumpertItem(core, link.sourceId);
    result = media
      ? { status: 'ok', media, startMs: null }
      : { status: 'unsupported', reason: 'Dit filmpje kan de server nu niet bij Dumpert vinden.' };
  } else {
    const media = itemFromLink(link);
    result = media
      ? { status: 'ok', media, startMs: link.provider === 'youtube' ? link.startMs : null }
      : { status: 'unsupported', reason: 'Deze link kan de server nu niet opzoeken.' };
  }
  return result;
};

export const otherHandlers: RouteHandlers = {
  'meta.get': meta,
  ...playlistHandlers,
  'dumpert.status': dumpertStatus,
  'releases.latest': latestRelease,
  'media.resolve': resolve,
};

/** The desktop host's update check: no releases are published here, so never an update. */
export function registerUpdateEndpoint(app: FastifyInstance): void {
  app.get(updateEndpoint.path, async (request, reply) => {
    const r = parse(updateEndpoint.params, request.params);
    if (!r.ok)
      throw new ApiFailure('bad_request', r.issues[0]?.message ?? failureMessages.bad_request, {
        issues: r.issues,
      });
    return reply.code(updateEndpoint.noUpdateStatus).send();
  });
}
