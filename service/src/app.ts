import multipart from '@fastify/multipart';
import {
  failureMessages,
  routes,
  type GatewayEvent,
  type RouteDef,
  type RouteName,
} from '@jabberden/contract';
import Fastify, { type FastifyError, type FastifyInstance } from 'fastify';
import {
  buildSettings,
  HOST_PAGE_ORIGIN,
  UPLOAD_QUOTA_BYTES,
  voiceDefaults,
  type ServiceConfig,
} from './config.ts';
import { ServiceCore } from './core.ts';
import { InProcessBus } from './events.ts';
import { registerFileServing, startFileUpkeep, uploadHandler } from './files.ts';
import { GatewayServer } from './gateway/server.ts';

import type { RouteHandlers } from './http/context.ts';
import { registerCors } from './http/cors.ts';
import { registerRoutes, type RouteEntry } from './http/dispatch.ts';
import { ApiFailure, notAvailableYet } from './http/errors.ts';
import { pageCsp, registerClientPages, type PageSettings } from './http/static.ts';
import { accountHandlers } from './routes/accounts.ts';
import { channelHandlers } from './routes/channels.ts';
import { messageHandlers, resolvePendingEmbeds } from './routes/messages.ts';
import { otherHandlers, registerUpdateEndpoint } from './routes/other.ts';
import {
  resetOwnerPassword,
  seedIfEmpty,
  usableInviteUrl,
  type SeededAccount,
  type SeedResult,
} from './seed.ts';
import { openSqliteStorage } from './storage/sqlite.ts';
import { voiceHandlers } from './routes/voice.ts';
import { stageHandlers } from './routes/stage.ts';
import { startStages } from './stage/index.ts';
import { attachDumpert, DEFAULT_DUMPERT_API, DumpertLookup } from './dumpert/index.ts';
import { registerEmbedPages } from './stage/embed/pages.ts';
import { attachPlaylists } from './playlists/index.ts';
import { attachSoundboards, Soundboards } from './soundboards/index.ts';
import { soundboardHandlers } from './soundboards/routes.ts';
import { Sql } from './storage/database.ts';
import { soundboardStore } from './storage/soundboards.ts';
import { attachVoice, VoiceService } from './voice/index.ts';
import { join } from 'node:path';
import { configureHosts, hostSettingsFromBuild } from '@jabberden/contract';

export interface RunningService {
  /** http://127.0.0.1:{port} */
  url: string;
  port: number;
  core: ServiceCore;
  app: FastifyInstance;
  /** what the first start seeded (null on later starts) */
  seeded: SeedResult | null;
  /** the owner's new password when the start was asked to reset it */
  ownerReset: SeededAccount | null;
  /** an invite that can still be used (for the start-up report) */
  inviteUrl: string | null;
  close(): Promise<void>;
}

function pageSettings(build: Record<string, string>): PageSettings {
  return {
    youtubeImageDomain: build.JABBERDEN_YOUTUBE_IMAGE_DOMAIN ?? 'ytimg.com',
    dumpertDomain: build.JABBERDEN_DUMPERT_DOMAIN ?? 'dumpert.nl',
    dumpertMediaHost: build.JABBERDEN_DUMPERT_MEDIA_HOST ?? 'https://media.dumpert.nl',
    soundcloudMediaDomain: build.JABBERDEN_SOUNDCLOUD_MEDIA_DOMAIN ?? 'sndcdn.com',
    spotifyImageDomains: (build.JABBERDEN_SPOTIFY_IMAGE_DOMAINS ?? 'scdn.co spotifycdn.com')
      .split(/\s+/)
      .filter(Boolean),
    spotifyApiOrigin: build.JABBERDEN_SPOTIFY_API_ORIGIN ?? 'https://api.spotify.com',
    spotifyAccountsOrigin:
      build.JABBERDEN_SPOTIFY_ACCOUNTS_ORIGIN ?? 'https://accounts.spotify.com',
  };
}

const handlers: RouteHandlers = {
  ...accountHandlers,
  ...channelHandlers,
  ...messageHandlers,
  ...otherHandlers,
  ...voiceHandlers,
  ...stageHandlers,
  ...soundboardHandlers,
  'files.upload': uploadHandler,
};

function routeTable(): RouteEntry[] {
  return (Object.entries(routes) as Array<[RouteName, RouteDef]>).map(([name, d]) => ({
    name,
    ...d,
  }));
}

/** Starts the service on 127.0.0.1; the data folder is created and migrated as needed. */
export async function startService(config: ServiceConfig): Promise<RunningService> {
  const build = buildSettings();
  configureHosts(hostSettingsFromBuild(build));

  const storage = openSqliteStorage(join(config.dataDir, 'jabberden.sqlite'));
  const bus = new InProcessBus<GatewayEvent>();
  // The public address is known only once the port is; the core reads it through this holder.
  const coreOptions = {
    name: config.name,
    publicUrl: config.publicUrl ?? '',
    minClientVersion: config.minClientVersion,
    dataDir: config.dataDir,
    uploadQuotaBytes: config.uploadQuotaBytes ?? UPLOAD_QUOTA_BYTES,
    voice: true,
  };
  const core = new ServiceCore(storage, bus, coreOptions);
  await core.init();
  const voice = new VoiceService(core, config.voice ?? voiceDefaults());
  attachVoice(core, voice);
  attachSoundboards(core, new Soundboards(soundboardStore(new Sql(storage.db))));
  attachPlaylists(core, new Sql(storage.db));
  const stopFileUpkeep = await startFileUpkeep(core);
  attachDumpert(core, new DumpertLookup({ apiUrl: config.dumpertApi ?? DEFAULT_DUMPERT_API }));
  const stages = await startStages(core);

  // On close, connections still open are cut rather than waited for: a client
  // that never finishes its request would otherwise keep the service from stopping.
  const app = Fastify({
    logger: false,
    bodyLimit: 1024 * 1024,
    trustProxy: false,
    forceCloseConnections: true,
  });
  await app.register(multipart);
  app.addHook('onRequest', async (_request, reply) => {
    // Nothing this service sends is meant to be sniffed into another type or to leak the page address.
    reply.header('X-Content-Type-Options', 'nosniff');
    reply.header('Referrer-Policy', 'no-referrer');
  });
  registerCors(app, new Set([HOST_PAGE_ORIGIN, ...config.allowOrigins]));

  app.setErrorHandler((error: FastifyError | ApiFailure, request, reply) => {
    if (error instanceof ApiFailure) return reply.code(error.status).send(error.body());
    const status = error.statusCode ?? 500;
    let failure: ApiFailure;
    if (status === 413) failure = new ApiFailure('payload_too_large');
    else if (status === 415)
      failure = new ApiFailure('unsupported_media', 'Stuur JSON (application/json).');
    else if (status >= 400 && status < 500)
      failure = new ApiFailure('bad_request', failureMessages.bad_request, {
        reason: error.message,
      });
    else {
      console.error(`${request.method} ${request.url} failed:`, error);
      failure = new ApiFailure('internal');
    }
    return reply.code(failure.status).send(failure.body());
  });
  app.setNotFoundHandler((request, reply) => {
    const failure = new ApiFailure('not_found', failureMessages.not_found, {
      path: request.url.split('?')[0],
    });
    return reply.code(404).send(failure.body());
  });

  registerRoutes(
    app,
    core,
    routeTable(),
    handlers as Record<string, never>,
    async () => {
      throw notAvailableYet();
    },
    { rateLimits: config.rateLimits, strictAnswers: config.strictAnswers ?? false },
  );
  registerUpdateEndpoint(app);
  registerFileServing(app, core);
  registerEmbedPages(app, { clientOrigins: [HOST_PAGE_ORIGIN, ...config.allowOrigins] });
  registerClientPages(app, config.clientDist, pageCsp(pageSettings(build)));

  const gateway = new GatewayServer(
    core,
    {
      identifyTimeoutMs: config.identifyTimeoutMs,
      idleTimeoutMs: config.idleTimeoutMs,
      serverPingIntervalMs: config.serverPingIntervalMs,
      strictAnswers: config.strictAnswers,
    },
    voice,
  );
  voice.hasGatewaySession = (sessionId) => gateway.hasReadySession(sessionId);
  gateway.attach(app.server);

  await app.listen({ host: '127.0.0.1', port: config.port });
  const address = app.server.address();
  const port = typeof address === 'object' && address ? address.port : config.port;
  const url = `http://127.0.0.1:${port}`;
  if (!config.publicUrl) coreOptions.publicUrl = url;

  const seeded = await seedIfEmpty(core, config.seedDemo);
  const ownerReset = !seeded && config.resetOwnerPassword ? await resetOwnerPassword(core) : null;
  const inviteUrl = await usableInviteUrl(core);
  await resolvePendingEmbeds(core);

  let closed = false;
  return {
    url,
    port,
    core,
    app,
    seeded,
    ownerReset,
    inviteUrl,
    async close() {
      if (closed) return;
      closed = true;
      stopFileUpkeep();
      voice.close();
      // Before the gateway closes, so that its clients still hear where each stage stopped.
      await stages.close();
      await gateway.close();
      await app.close();
      storage.close();
    },
  };
}
