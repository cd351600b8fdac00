// Joining a channel's voice room and the own voice state.
import * as r from '../records/index.ts';
import { Ok } from '../schema.ts';
import { def, IdParams, perMinute, type RouteDef } from './define.ts';

export const voiceRoutes = {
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
} as const satisfies Record<string, RouteDef>;
