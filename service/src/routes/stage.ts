import type { RouteHandler, RouteHandlers } from '../http/context.ts';
import { callerOf } from '../http/context.ts';
import { ApiFailure } from '../http/errors.ts';
import type { ServiceCore } from '../core.ts';
import { stagesOf, type StageEngine } from '../stage/index.ts';
import { channelOr404 } from './channels.ts';

function engine(core: ServiceCore): StageEngine {
  const e = stagesOf(core);
  if (!e) throw new ApiFailure('internal');
  return e;
}

const get: RouteHandler<'stage.get'> = async ({ core, params }) =>
  engine(core).state(await channelOr404(core, params.id));

const command: RouteHandler<'stage.command'> = async (ctx) => {
  const channel = await channelOr404(ctx.core, ctx.params.id);
  return engine(ctx.core).command(channel, callerOf(ctx).user.id, ctx.body);
};

const resume: RouteHandler<'stage.resume'> = async (ctx) => {
  const channel = await channelOr404(ctx.core, ctx.params.id);
  return engine(ctx.core).resume(channel, callerOf(ctx).user.id, ctx.body.playId);
};

const log: RouteHandler<'stage.log'> = async ({ core, params, query }) =>
  engine(core).log(await channelOr404(core, params.id), query.cursor ?? null, query.limit);

const leftOff: RouteHandler<'stage.leftOff'> = async ({ core, params }) => ({
  play: await engine(core).leftOff(await channelOr404(core, params.id)),
});

const stats: RouteHandler<'stage.stats'> = async ({ core, params }) =>
  engine(core).stats(await channelOr404(core, params.id));

export const stageHandlers: RouteHandlers = {
  'stage.get': get,
  'stage.command': command,
  'stage.resume': resume,
  'stage.log': log,
  'stage.leftOff': leftOff,
  'stage.stats': stats,
};
