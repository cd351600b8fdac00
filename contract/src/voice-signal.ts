// The development service's own media path: members of a voice room talk
// WebRTC to each other directly, and the service relays the negotiation over a
// WebSocket of its own. Both sides validate every frame with these records.
import { z } from 'zod';
import { Identifier, int, text } from './schema.ts';

/** Where the signalling socket lives on a service origin; a grant pointing here means the mesh. */
export const meshSignalPath = '/voice/mesh';

/** Larger descriptions than this are no session description a browser makes for one audio line. */
export const meshSignalLimits = {
  frameBytes: 64 * 1024,
  sdpUnits: 32_000,
  candidateUnits: 1000,
  /** the hello must come this soon after the socket opens */
  helloTimeoutMs: 10_000,
} as const;

export const MeshDescription = z.object({
  kind: z.enum(['offer', 'answer']),
  sdp: text({ min: 1, max: meshSignalLimits.sdpUnits }),
});

export const MeshCandidate = z.object({
  kind: z.literal('candidate'),
  candidate: z.object({
    // Empty text is the end of the candidates.
    candidate: text({ max: meshSignalLimits.candidateUnits }),
    sdpMid: text({ max: 64 }).nullable().default(null),
    sdpMLineIndex: int({ min: 0, max: 64 }).nullable().default(null),
    usernameFragment: text({ max: 256 }).nullable().default(null),
  }),
});

export const MeshPayload = z.discriminatedUnion('kind', [MeshDescription, MeshCandidate]);
export type MeshPayload = z.output<typeof MeshPayload>;

// Client to service

export const MeshHello = z.object({ op: z.literal('hello'), token: text({ min: 1, max: 4000 }) });
export const MeshSignalOut = z.object({
  op: z.literal('signal'),
  to: Identifier,
  data: MeshPayload,
});
export const MeshClientFrame = z.discriminatedUnion('op', [MeshHello, MeshSignalOut]);
export type MeshClientFrame = z.output<typeof MeshClientFrame>;

// Service to client

export const MeshIceServer = z.object({
  urls: z.union([text({ min: 1, max: 512 }), z.array(text({ min: 1, max: 512 })).max(8)]),
  username: text({ max: 512 }).optional(),
  credential: text({ max: 512 }).optional(),
});
export type MeshIceServer = z.output<typeof MeshIceServer>;
export const MeshIceServers = z.array(MeshIceServer).max(16);

export const MeshWelcome = z.object({
  op: z.literal('welcome'),
  self: Identifier,
  room: Identifier,
  /** the members already connected, each of whom this client will meet */
  peers: z.array(Identifier),
  iceServers: MeshIceServers,
});
export const MeshPeerJoined = z.object({ op: z.literal('peer'), userId: Identifier });
export const MeshPeerLeft = z.object({ op: z.literal('peerGone'), userId: Identifier });
export const MeshSignalIn = z.object({
  op: z.literal('signal'),
  from: Identifier,
  data: MeshPayload,
});
export const MeshServiceFrame = z.discriminatedUnion('op', [
  MeshWelcome,
  MeshPeerJoined,
  MeshPeerLeft,
  MeshSignalIn,
]);
export type MeshServiceFrame = z.output<typeof MeshServiceFrame>;

/** How the service ends a signalling socket; anything else is an unexpected drop. */
export const meshCloseCodes = {
  /** the grant is forged, expired, used up or not this member's */
  refused: 4401,
  /** the same member joined a voice room elsewhere */
  duplicate: 4409,
  /** the service took the member out (signed out, account disabled) */
  removed: 4403,
  /** the channel and its room are gone */
  roomDeleted: 4404,
  helloTimeout: 4408,
} as const;
