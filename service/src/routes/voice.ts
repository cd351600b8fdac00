import { callerOf, OK, type RouteHandler, type RouteHandlers } from '../http/context.ts';
import { ApiFailure, notAvailableYet } from '../http/errors.ts';
import { voiceOf } from '../voice/index.ts';
import { channelOr404 } from './channels.ts';

const join: RouteHandler<'voice.join'> = async (ctx) => {
  const { core, params, body } = ctx;
  const voice = voiceOf(core);
  if (!voice) throw notAvailableYet();
  const caller = callerOf(ctx);
  await channelOr404(core, params.id);
  // A member is in a room for as long as this device's realtime connection lasts;
  // without one the room would keep them after they are long gone.
  if (!voice.hasGatewaySession(caller.session.id))
    throw new ApiFailure(
      'conflict',
      'Je bent niet verbonden met de server. Wacht even en probeer het opnieuw.',
    );
  return voice.join(
    { userId: caller.user.id, sessionId: caller.session.id },
    params.id,
    body,
    core.options.publicUrl,
  );
};

const selfState: RouteHandler<'voice.selfState'> = async (ctx) => {
  const voice = voiceOf(ctx.core);
  if (!voice) throw notAvailableYet();
  voice.setSelfState(callerOf(ctx).user.id, ctx.body);
  return OK;
};

export const voiceHandlers: RouteHandlers = {
  'voice.join': join,
  'voice.selfState': selfState,
};
