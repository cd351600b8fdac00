import {
  MeshServiceFrame,
  meshCloseCodes,
  type MeshClientFrame,
  type MeshIceServer,
  type MeshPayload,
} from '@jabberden/contract';
import { log } from '../../core/log.ts';
import type { Quality } from '../settings.ts';
import { acceptStereo, tuneOpus } from './sdp.ts';
import {
  PUBLISH_PROFILES,
  type ConnectionQualityLevel,
  type CreateVoiceRoom,
  type RoomEndReason,
  type VoiceRoom,
  type VoiceRoomCallbacks,
} from './types.ts';

// The room client for the development service's own media path: one peer
// connection to every other member of the room, negotiated over the service's
// signalling socket. Of each pair, the member with the lower user id opens the
// audio line; afterwards either side may negotiate again (a new quality
// profile), and a collision is settled the usual way: the member with the
// higher id gives way.
//
// The members' audio runs directly between them, so when the signalling socket
// drops unexpectedly the room reports `reconnecting` and the audio goes on
// while the service is looked for again. The service forgets a member whose
// socket went, so the room cannot be taken up again: once the service answers,
// or after a while without it, the room ends and the controller joins anew.

/** The socket as this client uses it (the platform's WebSocket fits). */
export interface SignalSocket {
  readonly readyState: number;
  send(text: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((e: unknown) => void) | null;
  onmessage: ((e: { data: unknown }) => void) | null;
  onclose: ((e: { code: number }) => void) | null;
  onerror: ((e: unknown) => void) | null;
}

interface SenderLike {
  readonly track: MediaStreamTrack | null;
  replaceTrack(track: MediaStreamTrack | null): Promise<void>;
  getParameters(): RTCRtpSendParameters;
  setParameters(p: RTCRtpSendParameters): Promise<void>;
}

interface TransceiverLike {
  direction: RTCRtpTransceiverDirection;
  readonly sender: SenderLike;
  readonly receiver: { readonly track: MediaStreamTrack };
}

/** The peer connection as this client uses it (the platform's RTCPeerConnection fits). */
export interface PeerLike {
  readonly signalingState: RTCSignalingState;
  readonly connectionState: RTCPeerConnectionState;
  readonly localDescription: { type: RTCSdpType; sdp: string } | null;
  readonly remoteDescription: { type: RTCSdpType; sdp: string } | null;
  onnegotiationneeded: ((e: unknown) => void) | null;
  onicecandidate: ((e: { candidate: { toJSON(): RTCIceCandidateInit } | null }) => void) | null;
  ontrack: ((e: { track: MediaStreamTrack }) => void) | null;
  onconnectionstatechange: ((e: unknown) => void) | null;
  addTransceiver(kind: 'audio', init: { direction: RTCRtpTransceiverDirection }): TransceiverLike;
  getTransceivers(): TransceiverLike[];
  createOffer(): Promise<{ type: RTCSdpType; sdp?: string }>;
  createAnswer(): Promise<{ type: RTCSdpType; sdp?: string }>;
  setLocalDescription(description: { type: RTCSdpType; sdp?: string }): Promise<void>;
  setRemoteDescription(description: { type: RTCSdpType; sdp: string }): Promise<void>;
  addIceCandidate(candidate: RTCIceCandidateInit): Promise<void>;
  restartIce(): void;
  close(): void;
}

export interface MeshDeps {
  openSocket(url: string): SignalSocket;
  createPeer(config: { iceServers: MeshIceServer[]; bundlePolicy: 'max-bundle' }): PeerLike;
  /** how long connecting may take before it counts as failed */
  connectTimeoutMs?: number;
  /** after an unexpected drop: how long the service is looked for, and how often */
  resumeLimitMs?: number;
  resumeRetryMs?: number;
}

const OPEN = 1;
const CONNECT_TIMEOUT_MS = 15_000;
const RESUME_LIMIT_MS = 15_000;
const RESUME_RETRY_MS = 1000;

/** Close codes the service itself gives; any other close is a drop on the way. */
const SERVICE_CODES: Record<number, true> = Object.fromEntries(
  Object.values(meshCloseCodes).map((c) => [c, true]),
);

/** The end reason a close code of the signalling socket stands for. */
export function meshEndReason(code: number): RoomEndReason {
  switch (code) {
    case meshCloseCodes.duplicate:
      return 'duplicate';
    case meshCloseCodes.removed:
      return 'removed';
    case meshCloseCodes.roomDeleted:
      return 'room-deleted';
    default:
      return 'other';
  }
}

interface Peer {
  id: string;
  pc: PeerLike;
  polite: boolean;
  makingOffer: boolean;
  ignoreOffer: boolean;
  /** candidates that came before the other end's description */
  early: RTCIceCandidateInit[];
  /** received descriptions and candidates are handled one after another */
  work: Promise<void>;
  remoteTrack: MediaStreamTrack | null;
}

export function createMeshRooms(deps: MeshDeps): CreateVoiceRoom {
  return (callbacks: VoiceRoomCallbacks): VoiceRoom => {
    const peers = new Map<string, Peer>();
    let socket: SignalSocket | null = null;
    let self: string | null = null;
    let iceServers: MeshIceServer[] = [];
    let local: { track: MediaStreamTrack; quality: Quality } | null = null;
    let muted = false;
    let leaving = false;
    let ended = false;
    let lastQuality: ConnectionQualityLevel = 'unknown';
    /** refuses a connect still waiting for its welcome */
    let abandon: ((error: Error) => void) | null = null;
    /** while the signalling is gone: the next look for the service, and the socket of that look */
    let resumeTimer: ReturnType<typeof setTimeout> | null = null;
    let probe: SignalSocket | null = null;

    const profile = () => PUBLISH_PROFILES[local?.quality ?? 'spraak'];
    const sending = () => (local && !muted ? local.track : null);

    const send = (frame: MeshClientFrame) => {
      if (socket && socket.readyState === OPEN) socket.send(JSON.stringify(frame));
    };
    const signal = (to: string, data: MeshPayload) => send({ op: 'signal', to, data });

    const audioLine = (peer: Peer) => peer.pc.getTransceivers()[0] ?? null;

    const attach = async (peer: Peer) => {
      const line = audioLine(peer);
      if (!line) return;
      if (line.direction !== 'sendrecv') line.direction = 'sendrecv';
      const track = sending();
      if (line.sender.track !== track) await line.sender.replaceTrack(track);
    };

    const applyBitrate = async (peer: Peer) => {
      const sender = audioLine(peer)?.sender;
      if (!sender) return;
      const params = sender.getParameters();
      const first = params.encodings?.[0];
      if (!first || first.maxBitrate === profile().maxBitrate) return;
      first.maxBitrate = profile().maxBitrate;
      await sender.setParameters(params);
    };

    const offer = async (peer: Peer) => {
      try {
        peer.makingOffer = true;
        const made = await peer.pc.createOffer();
        // An offer that arrived meanwhile is answered instead (the polite rule).
        if (peer.pc.signalingState !== 'stable') return;
        await peer.pc.setLocalDescription({ type: 'offer', sdp: acceptStereo(made.sdp ?? '') });
        const d = peer.pc.localDescription;
        if (d && (d.type === 'offer' || d.type === 'answer'))
          signal(peer.id, { kind: d.type, sdp: d.sdp });
      } catch (error) {
        log.warn('voice: offering to a member failed', error);
      } finally {
        peer.makingOffer = false;
      }
    };

    const reportQuality = () => {
      const states = [...peers.values()].map((p) => p.pc.connectionState);
      const level: ConnectionQualityLevel = states.some((s) => s === 'failed')
        ? 'lost'
        : states.some((s) => s === 'disconnected')
          ? 'poor'
          : states.length > 0 && states.every((s) => s === 'connected')
            ? 'good'
            : 'unknown';
      if (level === lastQuality) return;
      lastQuality = level;
      callbacks.quality(level);
    };

    const dropPeer = (id: string) => {
      const peer = peers.get(id);
      if (!peer) return;
      peers.delete(id);
      peer.pc.onnegotiationneeded = null;
      peer.pc.onicecandidate = null;
      peer.pc.ontrack = null;
      peer.pc.onconnectionstatechange = null;
      peer.pc.close();
      if (peer.remoteTrack) callbacks.trackGone(id, peer.remoteTrack.id);
      callbacks.memberGone(id);
      reportQuality();
    };

    const meet = (id: string): Peer => {
      const known = peers.get(id);
      if (known) return known;
      const pc = deps.createPeer({ iceServers, bundlePolicy: 'max-bundle' });
      const peer: Peer = {
        id,
        pc,
        polite: self !== null && self > id,
        makingOffer: false,
        ignoreOffer: false,
        early: [],
        work: Promise.resolve(),
        remoteTrack: null,
      };
      peers.set(id, peer);
      pc.onnegotiationneeded = () => void offer(peer);
      pc.onicecandidate = (e) => {
        if (!e.candidate) return;
        const c = e.candidate.toJSON();
        signal(id, {
          kind: 'candidate',
          candidate: {
            candidate: c.candidate ?? '',
            sdpMid: c.sdpMid ?? null,
            sdpMLineIndex: c.sdpMLineIndex ?? null,
            usernameFragment: c.usernameFragment ?? null,
          },
        });
      };
      pc.ontrack = (e) => {
        if (e.track.kind !== 'audio') return;
        peer.remoteTrack = e.track;
        callbacks.track(id, e.track);
      };
      pc.onconnectionstatechange = () => {
        // A path that broke is looked for again; the member with the lower id asks.
        if (pc.connectionState === 'failed' && !peer.polite) pc.restartIce();
        reportQuality();
      };
      if (!peer.polite) {
        const line = pc.addTransceiver('audio', { direction: 'sendrecv' });
        const track = sending();
        if (track) void line.sender.replaceTrack(track);
      }
      return peer;
    };

    const receive = async (peer: Peer, data: MeshPayload) => {
      const { pc } = peer;
      if (data.kind === 'candidate') {
        if (!pc.remoteDescription) {
          peer.early.push(data.candidate);
          return;
        }
        try {
          await pc.addIceCandidate(data.candidate);
        } catch (error) {
          if (!peer.ignoreOffer) log.warn('voice: a member’s candidate was refused', error);
        }
        return;
      }
      const collision =
        data.kind === 'offer' && (peer.makingOffer || pc.signalingState !== 'stable');
      peer.ignoreOffer = !peer.polite && collision;
      if (peer.ignoreOffer) return;
      if (collision) await pc.setLocalDescription({ type: 'rollback' });
      await pc.setRemoteDescription({ type: data.kind, sdp: tuneOpus(data.sdp, profile()) });
      for (const c of peer.early.splice(0)) await pc.addIceCandidate(c).catch(() => {});
      if (data.kind === 'offer') {
        await attach(peer);
        const made = await pc.createAnswer();
        await pc.setLocalDescription({ type: 'answer', sdp: acceptStereo(made.sdp ?? '') });
        const d = pc.localDescription;
        if (d) signal(peer.id, { kind: 'answer', sdp: d.sdp });
      }
      await applyBitrate(peer).catch(() => {});
    };

    const finish = (reason: RoomEndReason) => {
      if (ended) return;
      ended = true;
      if (resumeTimer !== null) clearTimeout(resumeTimer);
      resumeTimer = null;
      const p = probe;
      probe = null;
      if (p) {
        p.onopen = null;
        p.onclose = null;
        p.onerror = null;
        if (p.readyState <= OPEN) p.close(1000);
      }
      for (const id of [...peers.keys()]) {
        const peer = peers.get(id)!;
        peers.delete(id);
        peer.pc.close();
      }
      const s = socket;
      socket = null;
      if (s) {
        s.onmessage = null;
        s.onclose = null;
        s.onerror = null;
        if (s.readyState <= OPEN) s.close(1000);
      }
      callbacks.ended(reason);
    };

    const onFrame = (raw: unknown) => {
      let value: unknown;
      try {
        value = JSON.parse(String(raw));
      } catch {
        return;
      }
      const parsed = MeshServiceFrame.safeParse(value);
      if (!parsed.success) return;
      const frame = parsed.data;
      if (self === null) return; // nothing but the welcome counts before it
      switch (frame.op) {
        case 'welcome':
          return;
        case 'peer':
          if (frame.userId !== self) meet(frame.userId);
          return;
        case 'peerGone':
          dropPeer(frame.userId);
          return;
        case 'signal': {
          if (frame.from === self) return;
          const peer = meet(frame.from);
          peer.work = peer.work
            .then(() => (peers.get(peer.id) === peer ? receive(peer, frame.data) : undefined))
            .catch((error: unknown) => log.warn('voice: negotiating with a member failed', error));
          return;
        }
      }
    };

    /**
     * The signalling socket dropped without the service saying why: the audio lines
     * stay while the service is looked for; when it answers, or after the limit, the
     * room ends as dropped.
     */
    const resume = (url: string) => {
      socket = null;
      callbacks.reconnecting();
      const giveUpAt = Date.now() + (deps.resumeLimitMs ?? RESUME_LIMIT_MS);
      const look = () => {
        resumeTimer = null;
        if (ended) return;
        if (Date.now() >= giveUpAt) return finish('other');
        const p = deps.openSocket(url);
        probe = p;
        p.onopen = () => finish('other');
        p.onerror = () => {
          // the close follows
        };
        p.onclose = () => {
          if (probe !== p) return;
          probe = null;
          resumeTimer = setTimeout(look, deps.resumeRetryMs ?? RESUME_RETRY_MS);
        };
      };
      resumeTimer = setTimeout(look, deps.resumeRetryMs ?? RESUME_RETRY_MS);
    };

    return {
      connect(url, token) {
        return new Promise<void>((resolve, reject) => {
          if (leaving || socket) {
            reject(new Error('voice: this room was already used'));
            return;
          }
          const s = deps.openSocket(url);
          socket = s;
          let welcomed = false;
          const timer = setTimeout(
            () => fail(new Error('voice: no welcome in time')),
            deps.connectTimeoutMs ?? CONNECT_TIMEOUT_MS,
          );
          const fail = (error: Error) => {
            clearTimeout(timer);
            abandon = null;
            if (welcomed) return;
            s.onmessage = null;
            s.onclose = null;
            s.onerror = null;
            if (s.readyState <= OPEN) s.close(1000);
            if (socket === s) socket = null;
            leaving = true; // a room that failed to connect is not used again
            reject(error);
          };
          abandon = fail;
          s.onopen = () => s.send(JSON.stringify({ op: 'hello', token } satisfies MeshClientFrame));
          s.onerror = () => {
            // the close that follows says how it ended
          };
          s.onclose = (e) => {
            if (!welcomed) fail(new Error(`voice: the signalling socket closed (${e.code})`));
            else if (leaving) finish('client');
            else if (!(e.code in SERVICE_CODES)) {
              s.onmessage = null;
              s.onclose = null;
              s.onerror = null;
              resume(url);
            } else finish(meshEndReason(e.code));
          };
          s.onmessage = (e) => {
            if (welcomed) return onFrame(e.data);
            let value: unknown;
            try {
              value = JSON.parse(String(e.data));
            } catch {
              return;
            }
            const parsed = MeshServiceFrame.safeParse(value);
            if (!parsed.success || parsed.data.op !== 'welcome') return;
            welcomed = true;
            abandon = null;
            clearTimeout(timer);
            self = parsed.data.self;
            iceServers = parsed.data.iceServers;
            for (const id of parsed.data.peers) if (id !== self) meet(id);
            resolve();
          };
        });
      },

      async publish(track, quality, mute) {
        const qualityChanged = local !== null && local.quality !== quality;
        track.enabled = true;
        local = { track, quality };
        muted = mute;
        for (const peer of peers.values()) await attach(peer).catch(() => {});
        // A new profile reaches the other ends' descriptions only by negotiating again.
        if (qualityChanged) for (const peer of peers.values()) void offer(peer);
        for (const peer of peers.values()) await applyBitrate(peer).catch(() => {});
      },

      async setMuted(mute) {
        muted = mute;
        if (!local) return;
        for (const peer of peers.values()) await attach(peer).catch(() => {});
      },

      async disconnect() {
        leaving = true;
        abandon?.(new Error('voice: left before the room was connected'));
        finish('client');
      },
    };
  };
}

/** The platform's own socket and peer connections. */
export function createPlatformMeshRooms(): CreateVoiceRoom {
  return createMeshRooms({
    openSocket: (url) => new WebSocket(url) as unknown as SignalSocket,
    createPeer: (config) => new RTCPeerConnection(config) as unknown as PeerLike,
  });
}
