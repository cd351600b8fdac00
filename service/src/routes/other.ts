import { idleStage } from '../gateway/server.ts';
import type { RouteHandler, RouteHandlers } from '../http/context.ts';
import { channelOr404 } from './channels.ts';

const meta: RouteHandler<'meta.get'> = async ({ core }) => core.meta();

// The stage itself comes with the stage subsystem; until then every channel's stage is idle.
const stage: RouteHandler<'stage.get'> = async ({ core, params }) => {
  const channel = await channelOr404(core, params.id);
  return idleStage(channel.id, channel.createdAt);
};

export const otherHandlers: RouteHandlers = {
  'meta.get': meta,
  'stage.get': stage,
};
