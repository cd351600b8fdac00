// The HTTP route table, assembled from its sections in a fixed order: the order is the
// table's, and among routes that fit a request equally well the first one wins.
import { accountRoutes } from './accounts.ts';
import type { RouteDef } from './define.ts';
import { libraryRoutes } from './library.ts';
import { messageRoutes } from './messages.ts';
import { releaseRoutes } from './releases.ts';
import { soundboardRoutes } from './soundboards.ts';
import { stageRoutes } from './stage.ts';
import { voiceRoutes } from './voice.ts';

const sections = {
  ...accountRoutes,
  ...messageRoutes,
  ...voiceRoutes,
  ...soundboardRoutes,
  ...stageRoutes,
  ...libraryRoutes,
  ...releaseRoutes,
} as const satisfies Record<string, RouteDef>;

// Spreading drops `readonly` from the sections' entries; the table keeps it.
export const routes: Readonly<typeof sections> = sections;

export type Routes = typeof routes;
export type RouteName = keyof Routes;

export const routeNames = Object.keys(routes) as RouteName[];

/** The same table seen as plain entries, for code that walks every route. */
export const routeTable: Readonly<Record<RouteName, RouteDef>> = routes;
