// The HTTP route table with its records, types and path helpers. Each section of the
// table lives in its own module; `table.ts` puts them together.
export type { Access, RouteDef } from './define.ts';
export { IdParams } from './define.ts';
export { CodeParams, InviteList, SessionList, UserDirectory } from './accounts.ts';
export { ChannelList, ReactionParams } from './messages.ts';
export {
  DumpertCommentsParams,
  DumpertVideoParams,
  PlaylistItemParams,
  YoutubeListParams,
  YoutubeVideoParams,
} from './library.ts';
export { ReleaseParams, updateEndpoint } from './releases.ts';
export { routeNames, routes, routeTable, type RouteName } from './table.ts';
export type { ClientRouteName, RouteAnswer, RouteInput, RouteParsedInput } from './types.ts';
export { buildPath, findRoute, matchPath, pathParamNames, routePath } from './paths.ts';
