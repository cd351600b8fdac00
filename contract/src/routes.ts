// The HTTP route table. Each entry is data: method, path, access, rate limit and the
// records of its inputs and answer. Paths write a path parameter as a `:name` segment.
import { z } from 'zod';
import { ReactionEmoji } from './emoji.ts';
import { Identifier, Ok, text } from './schema.ts';
import { InviteCode, Version } from './values.ts';
import * as r from './records/index.ts';

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/**
 * `public`: no session; `member`: any signed-in account; `admin`: owner or admin;
 * `owner`: owner only; `release`: the release publisher's credential, never a member session.
 */
export type Access = 'public' | 'member' | 'admin' | 'owner' | 'release';

/** At most `max` calls per window of `perMs`, counted per client address or per account. */
export interface RateLimit {
  max: number;
  perMs: number;
  per: 'ip' | 'user';
}

/**
 * At most `max` calls per window of `perMs` that name one account (a sign-in), counted
 * only from addresses that never signed in to it: it brakes guessing spread over many
 * addresses, while the account's own member, from an address that signed in before,
 * is never held up by it.
 */
export interface AccountLimit {
  max: number;
  perMs: number;
}

export interface MultipartSpec {
  /** File part names; `optional` parts may be left out. */
  files: Readonly<Record<string, { optional: boolean }>>;
  /** Record of the text fields, when the form has any. */
  fields?: z.ZodType;
}

export interface RouteDef {
  method: Method;
  path: string;
  access: Access;
  rateLimit?: RateLimit;
  accountLimit?: AccountLimit;
  params?: z.ZodType;
  query?: z.ZodType;
  body?: z.ZodType;
  multipart?: MultipartSpec;
  answer: z.ZodType;
}

const perMinute = (max: number, per: RateLimit['per']): RateLimit => ({ max, perMs: 60_000, per });

// Path parameter records shared by many routes.
export const IdParams = z.object({ id: Identifier });
export const CodeParams = z.object({ code: InviteCode });
export const ReactionParams = z.object({ id: Identifier, emoji: ReactionEmoji });
export const PlaylistItemParams = z.object({ id: Identifier, itemId: Identifier });
export const DumpertVideoParams = z.object({ id: r.DumpertSourceId });
export const DumpertCommentsParams = z.object({
  id: r.DumpertSourceId.pipe(r.DumpertCommentsVideoId),
});
export const YoutubeVideoParams = z.object({ id: r.YoutubeSourceId });
export const YoutubeListParams = z.object({ id: r.YoutubeListId });
export const ReleaseParams = z.object({ version: Version, platform: r.ReleasePlatform });

// Answers that are small wrappers of records.
export const SessionList = z.object({ sessions: z.array(r.SessionInfo) });
export const UserDirectory = z.object({ users: z.array(r.User), presence: z.array(r.Presence) });
export const InviteList = z.object({ invites: z.array(r.Invite) });
export const ChannelList = z.object({
  channels: z.array(r.Channel),
  readStates: z.array(r.ReadState),
});

export type SessionList = z.output<typeof SessionList>;
export type UserDirectory = z.output<typeof UserDirectory>;
export type InviteList = z.output<typeof InviteList>;
export type ChannelList = z.output<typeof ChannelList>;

const def = <const T extends RouteDef>(d: T): T => d;

export const routes = {
  // Service, accounts and sessions
  'meta.get': def({
    method: 'GET',
    path: '/api/meta',
    access: 'public',
    rateLimit: perMinute(120, 'ip'),
    answer: r.ServiceMeta,
  }),
  'auth.register': def({
    method: 'POST',
    path: '/api/auth/register',
    access: 'public',
    rateLimit: perMinute(10, 'ip'),
    body: r.RegistrationBody,
    answer: r.SessionGrant,
  }),
  'auth.login': def({
    method: 'POST',
    path: '/api/auth/login',
    access: 'public',
    rateLimit: perMinute(10, 'ip'),
    accountLimit: { max: 20, perMs: 60 * 60_000 },
    body: r.LoginBody,
    answer: r.SessionGrant,
  }),
  'auth.logout': def({ method: 'POST', path: '/api/auth/logout', access: 'member', answer: Ok }),
  'auth.resetPassword': def({
    method: 'POST',
    path: '/api/auth/reset',
    access: 'public',
    rateLimit: perMinute(10, 'ip'),
    body: r.PasswordResetBody,
    answer: Ok,
  }),
  'invites.info': def({
    method: 'GET',
    path: '/api/invites/:code/info',
    access: 'public',
    rateLimit: perMinute(30, 'ip'),
    params: CodeParams,
    answer: r.InviteCheck,
  }),
  'me.get': def({ method: 'GET', path: '/api/me', access: 'member', answer: r.UserWithEmail }),
  'me.update': def({
    method: 'PATCH',
    path: '/api/me',
    access: 'member',
    // Every change is broadcast to every client.
    rateLimit: perMinute(10, 'user'),
    body: r.ProfileChangeBody,
    answer: r.UserWithEmail,
  }),
  'me.changePassword': def({
    method: 'POST',
    path: '/api/me/password',
    access: 'member',
    rateLimit: perMinute(5, 'user'),
    body: r.PasswordChangeBody,
    answer: Ok,
  }),
  'me.sessions': def({
    method: 'GET',
    path: '/api/me/sessions',
    access: 'member',
    answer: SessionList,
  }),
  'me.revokeSession': def({
    method: 'DELETE',
    path: '/api/me/sessions/:id',
    access: 'member',
    params: IdParams,
    answer: Ok,
  }),
  'users.list': def({ method: 'GET', path: '/api/users', access: 'member', answer: UserDirectory }),
  'admin.updateUser': def({
    method: 'PATCH',
    path: '/api/admin/users/:id',
    access: 'admin',
    params: IdParams,
    body: r.AccountStatusBody,
    answer: r.User,
  }),
  'admin.resetLink': def({
    method: 'POST',
    path: '/api/admin/users/:id/reset-link',
    access: 'admin',
    params: IdParams,
    answer: r.ResetLink,
  }),
  'admin.setRole': def({
    method: 'PUT',
    path: '/api/admin/users/:id/role',
    access: 'owner',
    params: IdParams,
    body: r.RoleChangeBody,
    answer: r.User,
  }),
  'invites.list': def({ method: 'GET', path: '/api/invites', access: 'admin', answer: InviteList }),
  'invites.create': def({
    method: 'POST',
    path: '/api/invites',
    access: 'admin',
    rateLimit: perMinute(20, 'user'),
    body: r.InviteCreationBody,
    answer: r.Invite,
  }),
  'invites.revoke': def({
    method: 'DELETE',
    path: '/api/invites/:code',
    access: 'admin',
    params: CodeParams,
    answer: Ok,
  }),

  // Channels, messages, reactions and files
  'channels.list': def({
    method: 'GET',
    path: '/api/channels',
    access: 'member',
    answer: ChannelList,
  }),
  'channels.create': def({
    method: 'POST',
    path: '/api/channels',
    access: 'member',
    // Every channel is in every ready snapshot, and only staff can delete them.
    rateLimit: perMinute(10, 'user'),
    body: r.ChannelCreationBody,
    answer: r.Channel,
  }),
  'channels.update': def({
    method: 'PATCH',
    path: '/api/channels/:id',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    params: IdParams,
    body: r.ChannelChangeBody,
    answer: r.Channel,
  }),
  'channels.delete': def({
    method: 'DELETE',
    path: '/api/channels/:id',
    access: 'admin',
    params: IdParams,
    answer: Ok,
  }),
  'channels.reorder': def({
    method: 'PUT',
    path: '/api/channels/order',
    access: 'admin',
    body: r.ChannelOrderBody,
    answer: Ok,
  }),
  'channels.read': def({
    method: 'PUT',
    path: '/api/channels/:id/read',
    access: 'member',
    params: IdParams,
    body: r.MarkReadBody,
    answer: r.ReadState,
  }),
  'messages.list': def({
    method: 'GET',
    path: '/api/channels/:id/messages',
    access: 'member',
    params: IdParams,
    query: r.MessagePageQuery,
    answer: r.MessagePage,
  }),
  'messages.create': def({
    method: 'POST',
    path: '/api/channels/:id/messages',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.MessageCreationBody,
    answer: r.Message,
  }),
  'messages.update': def({
    method: 'PATCH',
    path: '/api/messages/:id',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    body: r.MessageEditBody,
    answer: r.Message,
  }),
  'messages.delete': def({
    method: 'DELETE',
    path: '/api/messages/:id',
    access: 'member',
    rateLimit: perMinute(60, 'user'),
    params: IdParams,
    answer: Ok,
  }),
  'messages.search': def({
    method: 'GET',
    path: '/api/search/messages',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    query: r.MessageSearchQuery,
    answer: r.MessageSearchResults,
  }),
  'reactions.add': def({
    method: 'PUT',
    path: '/api/messages/:id/reactions/:emoji',
    access: 'member',
    rateLimit: perMinute(120, 'user'),
    params: ReactionParams,
    answer: Ok,
  }),
  'reactions.remove': def({
    method: 'DELETE',
    path: '/api/messages/:id/reactions/:emoji',
    access: 'member',
    rateLimit: perMinute(120, 'user'),
    params: ReactionParams,
    answer: Ok,
  }),
  'files.upload': def({
    method: 'POST',
    path: '/api/files',
    access: 'member',
    rateLimit: perMinute(30, 'user'),
    multipart: { files: { file: { optional: false } } },
    answer: r.Attachment,
  }),

  // Voice and soundboards
  'voice.join': def({
    method: 'POST',
    path: '/api/channels/:id/voice/join',
    access: 'member',
    rateLimit: perMinute(20, 'user'),
    params: IdParams,
    body: r.VoiceSelfState,
    answer: r.VoiceGrant,
  }),
  'voice.selfState': def({
    method: 'PUT',
    path: '/api/voice/state',
    access: 'member',
    rateLimit: perMinute(120, 'user'),
    body: r.VoiceSelfState,
    answer: Ok,
  }),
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

  // Stage, media and history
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

  // Playlists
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

  // Releases (other tools; the client never calls these)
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

export type Routes = typeof routes;
export type RouteName = keyof Routes;

export const routeNames = Object.keys(routes) as RouteName[];

/** The same table seen as plain entries, for code that walks every route. */
export const routeTable: Readonly<Record<RouteName, RouteDef>> = routes;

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

// ---------------------------------------------------------------------------------------
// Types: what a caller passes and what it gets back

type Simplify<T> = { [K in keyof T]: T[K] } & {};

/** A file part: a Blob or File in a browser, anything with a size and type in Node. */
export interface MultipartFile {
  readonly size: number;
  readonly type: string;
}

type Field<R, K extends string, Mode extends 'in' | 'out'> = R extends {
  [P in K]: infer S extends z.ZodType;
}
  ? Mode extends 'in'
    ? {} extends z.input<S>
      ? { [P in K]?: z.input<S> }
      : { [P in K]: z.input<S> }
    : { [P in K]: z.output<S> }
  : {};

type FilesOf<M> = M extends { files: infer F }
  ? { [K in keyof F as F[K] extends { optional: true } ? never : K]: MultipartFile } & {
      [K in keyof F as F[K] extends { optional: true } ? K : never]?: MultipartFile;
    }
  : never;

type Multipart<R, Mode extends 'in' | 'out'> = R extends { multipart: infer M }
  ? {
      multipart: Simplify<
        { files: Simplify<FilesOf<M>> } & (M extends { fields: infer S extends z.ZodType }
          ? { fields: Mode extends 'in' ? z.input<S> : z.output<S> }
          : {})
      >;
    }
  : {};

type InputOf<R, Mode extends 'in' | 'out'> = Simplify<
  Field<R, 'params', Mode> & Field<R, 'query', Mode> & Field<R, 'body', Mode> & Multipart<R, Mode>
>;

/** What a caller passes for a route: `params`, `query`, `body` and/or `multipart`. */
export type RouteInput<N extends RouteName> = InputOf<Routes[N], 'in'>;
/** The same after validation, defaults filled in (what a service handler receives). */
export type RouteParsedInput<N extends RouteName> = InputOf<Routes[N], 'out'>;
/** The validated answer of a 2xx response. */
export type RouteAnswer<N extends RouteName> = z.output<Routes[N]['answer']>;
export type RouteParams<N extends RouteName> = Routes[N] extends {
  params: infer S extends z.ZodType;
}
  ? z.input<S>
  : undefined;

/** Routes a member's client may call (all but the release publisher's). */
export type ClientRouteName = {
  [N in RouteName]: Routes[N]['access'] extends 'release' ? never : N;
}[RouteName];

// ---------------------------------------------------------------------------------------
// Paths

/** Names of the `:name` segments of a path, in order. */
export function pathParamNames(path: string): string[] {
  return path
    .split('/')
    .filter((s) => s.startsWith(':'))
    .map((s) => s.slice(1));
}

/**
 * The concrete path with every `:name` segment replaced by its URI-encoded value; null
 * when a parameter is missing or empty, so such a call is never sent.
 */
export function buildPath(
  path: string,
  params: Readonly<Record<string, unknown>> | undefined,
): string | null {
  const out: string[] = [];
  for (const seg of path.split('/')) {
    if (!seg.startsWith(':')) {
      out.push(seg);
      continue;
    }
    const v = params?.[seg.slice(1)];
    if ((typeof v !== 'string' && typeof v !== 'number') || v === '') return null;
    out.push(encodeURIComponent(String(v)));
  }
  return out.join('/');
}

/** The concrete path of a route; null when a path parameter is missing. */
export function routePath<N extends RouteName>(name: N, params?: RouteParams<N>): string | null {
  return buildPath(routes[name].path, params as Record<string, unknown> | undefined);
}

/**
 * The decoded path parameters when `pathname` fits `path`, else null. Segments that do
 * not decode do not fit.
 */
export function matchPath(path: string, pathname: string): Record<string, string> | null {
  const want = path.split('/');
  const got = pathname.split('/');
  if (want.length !== got.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i]!;
    const g = got[i]!;
    if (w.startsWith(':')) {
      if (g === '') return null;
      try {
        params[w.slice(1)] = decodeURIComponent(g);
      } catch {
        return null;
      }
    } else if (w !== g) {
      return null;
    }
  }
  return params;
}

/** The route a request is for: literal segments win over parameters (`/channels/order`). */
export function findRoute(
  method: string,
  pathname: string,
): { name: RouteName; params: Record<string, string> } | null {
  let best: { name: RouteName; params: Record<string, string>; literal: number } | null = null;
  for (const name of routeNames) {
    const d: RouteDef = routes[name];
    if (d.method !== method) continue;
    const params = matchPath(d.path, pathname);
    if (params === null) continue;
    const literal = d.path.split('/').filter((s) => !s.startsWith(':')).length;
    if (best === null || literal > best.literal) best = { name, params, literal };
  }
  return best && { name: best.name, params: best.params };
}
