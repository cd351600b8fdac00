import { meshCloseCodes } from '@jabberden/contract';
import { describe, expect, it, vi } from 'vitest';
import { fakeTrack } from '../testing/media.ts';
import { createMeshRooms, meshEndReason, type PeerLike, type SignalSocket } from './mesh.ts';
import type { VoiceRoom, VoiceRoomCallbacks } from './types.ts';

// Two or more mesh rooms against a stand-in of the service's relay and stand-in
// peer connections that follow the offer/answer states of the real ones.

const OFFER_SDP = [
  'v=0',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111 63',
  'a=rtpmap:111 opus/48000/2',
  'a=fmtp:111 minptime=10;useinbandfec=1',
  'a=rtpmap:63 red/48000/2',
  '',
].join('\r\n');

class FakeSender {
  track: MediaStreamTrack | null = null;
  params = { encodings: [{}] } as unknown as RTCRtpSendParameters;
  async replaceTrack(t: MediaStreamTrack | null) {
    this.track = t;
  }
  getParameters() {
    return this.params;
  }
  async setParameters(p: RTCRtpSendParameters) {
    this.params = p;
  }
}

class FakeTransceiver {
  sender = new FakeSender();
  receiver = { track: fakeTrack() };
  constructor(public direction: RTCRtpTransceiverDirection) {}
}

class FakePeer implements PeerLike {
  signalingState: RTCSignalingState = 'stable';
  connectionState: RTCPeerConnectionState = 'new';
  localDescription: { type: RTCSdpType; sdp: string } | null = null;
  remoteDescription: { type: RTCSdpType; sdp: string } | null = null;
  onnegotiationneeded: ((e: unknown) => void) | null = null;
  onicecandidate: PeerLike['onicecandidate'] = null;
  ontrack: PeerLike['ontrack'] = null;
  onconnectionstatechange: ((e: unknown) => void) | null = null;
  readonly transceivers: FakeTransceiver[] = [];
  readonly remoteSdps: string[] = [];
  readonly candidates: RTCIceCandidateInit[] = [];
  rollbacks = 0;
  restarts = 0;
  closed = false;
  private trackShown = false;

  addTransceiver(_kind: 'audio', init: { direction: RTCRtpTransceiverDirection }) {
    const t = new FakeTransceiver(init.direction);
    this.transceivers.push(t);
    queueMicrotask(() => this.onnegotiationneeded?.({}));
    return t;
  }
  getTransceivers() {
    return this.transceivers;
  }
  readonly localSdps: string[] = [];
  async createOffer() {
    await Promise.resolve();
    return { type: 'offer' as const, sdp: OFFER_SDP };
  }
  async createAnswer() {
    await Promise.resolve();
    if (this.signalingState !== 'have-remote-offer')
      throw new Error(`InvalidStateError in ${this.signalingState}`);
    return { type: 'answer' as const, sdp: OFFER_SDP };
  }
  async setLocalDescription(d: { type: RTCSdpType; sdp?: string }) {
    await Promise.resolve();
    if (d.sdp !== undefined) this.localSdps.push(d.sdp);
    if (d.type === 'rollback') {
      if (this.signalingState !== 'have-local-offer') throw new Error('nothing to roll back');
      this.rollbacks++;
      this.signalingState = 'stable';
      this.localDescription = null;
      return;
    }
    if (this.signalingState === 'stable' && d.type === 'offer') {
      this.localDescription = { type: 'offer', sdp: d.sdp ?? OFFER_SDP };
      this.signalingState = 'have-local-offer';
    } else if (this.signalingState === 'have-remote-offer' && d.type === 'answer') {
      this.localDescription = { type: 'answer', sdp: d.sdp ?? OFFER_SDP };
      this.signalingState = 'stable';
      this.settled();
    } else throw new Error(`InvalidStateError in ${this.signalingState}`);
    queueMicrotask(() =>
      this.onicecandidate?.({
        candidate: {
          toJSON: () => ({
            candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host',
            sdpMid: '0',
            sdpMLineIndex: 0,
          }),
        },
      }),
    );
  }
  async setRemoteDescription(d: { type: RTCSdpType; sdp: string }) {
    await Promise.resolve();
    if (d.type === 'offer') {
      if (this.signalingState !== 'stable')
        throw new Error(`InvalidStateError in ${this.signalingState}`);
      this.signalingState = 'have-remote-offer';
      if (this.transceivers.length === 0) this.transceivers.push(new FakeTransceiver('recvonly'));
    } else {
      if (this.signalingState !== 'have-local-offer')
        throw new Error(`InvalidStateError in ${this.signalingState}`);
      this.signalingState = 'stable';
      this.settled();
    }
    this.remoteDescription = d;
    this.remoteSdps.push(d.sdp);
  }
  async addIceCandidate(c: RTCIceCandidateInit) {
    if (!this.remoteDescription) throw new Error('no remote description');
    this.candidates.push(c);
  }
  restartIce() {
    this.restarts++;
  }
  close() {
    this.closed = true;
  }
  /** Offer and answer are done: the line runs and the other end's audio arrives (once). */
  private settled() {
    this.connectionState = 'connected';
    this.onconnectionstatechange?.({});
    if (this.trackShown) return;
    this.trackShown = true;
    this.ontrack?.({ track: this.transceivers[0]!.receiver.track });
  }
}

/** The service's relay: sockets by member, welcome on hello, signals passed on. */
class Hub {
  readonly sockets = new Map<string, FakeSocket>();
  readonly relayed: Array<{ from: string; to: string; kind: string }> = [];
  /** while set, a socket never opens: it closes as a connection that failed */
  down = false;
  opened = 0;
  open(userId: string) {
    this.opened++;
    return new FakeSocket(this, userId);
  }
  hello(s: FakeSocket) {
    const peers = [...this.sockets.keys()];
    this.sockets.set(s.userId, s);
    s.deliver({ op: 'welcome', self: s.userId, room: 'c1', peers, iceServers: [] });
    for (const p of peers) this.sockets.get(p)!.deliver({ op: 'peer', userId: s.userId });
  }
  relay(from: string, to: string, data: { kind: string }) {
    this.relayed.push({ from, to, kind: data.kind });
    this.sockets.get(to)?.deliver({ op: 'signal', from, data });
  }
  gone(s: FakeSocket, code: number) {
    if (this.sockets.get(s.userId) !== s) return;
    this.sockets.delete(s.userId);
    for (const o of this.sockets.values()) o.deliver({ op: 'peerGone', userId: s.userId });
    s.closeFromService(code);
  }
}

class FakeSocket implements SignalSocket {
  readyState = 0;
  onopen: SignalSocket['onopen'] = null;
  onmessage: SignalSocket['onmessage'] = null;
  onclose: SignalSocket['onclose'] = null;
  onerror: SignalSocket['onerror'] = null;
  /** when set, the hello is not answered */
  silent = false;
  constructor(
    private readonly hub: Hub,
    readonly userId: string,
  ) {
    const down = hub.down;
    setTimeout(() => {
      if (down) {
        this.readyState = 3;
        this.onclose?.({ code: 1006 });
        return;
      }
      this.readyState = 1;
      this.onopen?.({});
    });
  }
  send(text: string) {
    const f = JSON.parse(text);
    if (f.op === 'hello') {
      if (!this.silent) this.hub.hello(this);
    } else if (f.op === 'signal') this.hub.relay(this.userId, f.to, f.data);
  }
  deliver(frame: unknown) {
    queueMicrotask(() =>
      this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) }),
    );
  }
  close(code = 1000) {
    if (this.readyState > 1) return;
    this.readyState = 3;
    this.hub.gone(this, code);
    queueMicrotask(() => this.onclose?.({ code }));
  }
  closeFromService(code: number) {
    if (this.readyState === 3) return;
    this.readyState = 3;
    queueMicrotask(() => this.onclose?.({ code }));
  }
}

interface Member {
  id: string;
  room: VoiceRoom;
  cb: { [K in keyof VoiceRoomCallbacks]: ReturnType<typeof vi.fn> };
  peers: Map<string, FakePeer>;
  socket: () => FakeSocket;
}

function member(hub: Hub, id: string, resumeLimitMs = 1000): Member {
  const peers: FakePeer[] = [];
  let socket: FakeSocket | null = null;
  const create = createMeshRooms({
    resumeLimitMs,
    resumeRetryMs: 5,
    openSocket: () => (socket = hub.open(id)),
    createPeer: () => {
      const p = new FakePeer();
      peers.push(p);
      return p;
    },
  });
  const cb = {
    track: vi.fn(),
    trackGone: vi.fn(),
    memberGone: vi.fn(),
    reconnecting: vi.fn(),
    reconnected: vi.fn(),
    quality: vi.fn(),
    ended: vi.fn(),
  };
  const room = create(cb as unknown as VoiceRoomCallbacks);
  return {
    id,
    room,
    cb,
    get peers() {
      // in the order the peers were met; the test names them by the other member
      return new Map(peers.map((p, i) => [String(i), p]));
    },
    socket: () => socket!,
  } as Member;
}

const settle = async () => {
  for (let i = 0; i < 50; i++) await new Promise((r) => setTimeout(r));
};

async function pair(qa: 'spraak' | 'studio' = 'spraak', qb: 'spraak' | 'studio' = 'studio') {
  const hub = new Hub();
  const a = member(hub, 'a-lid');
  const b = member(hub, 'b-lid');
  const ta = fakeTrack('mic-a');
  const tb = fakeTrack('mic-b');
  await a.room.connect('ws://x/voice/mesh', 'ta');
  await a.room.publish(ta, qa, false);
  await b.room.connect('ws://x/voice/mesh', 'tb');
  await b.room.publish(tb, qb, false);
  await settle();
  return { hub, a, b, ta, tb, pa: a.peers.get('0')!, pb: b.peers.get('0')! };
}

describe('negotiating a mesh room', () => {
  it('opens one audio line per pair, offered by the lower id, and each side hears the other', async () => {
    const { hub, a, b, ta, tb, pa, pb } = await pair();
    const descriptions = hub.relayed.filter((r) => r.kind !== 'candidate');
    expect(descriptions).toEqual([
      { from: 'a-lid', to: 'b-lid', kind: 'offer' },
      { from: 'b-lid', to: 'a-lid', kind: 'answer' },
    ]);
    expect(pa.transceivers).toHaveLength(1);
    expect(pb.transceivers).toHaveLength(1);
    expect(pa.transceivers[0]!.sender.track).toBe(ta);
    expect(pb.transceivers[0]!.sender.track).toBe(tb);
    expect(pb.transceivers[0]!.direction).toBe('sendrecv');
    expect(a.cb.track).toHaveBeenCalledWith('b-lid', pa.transceivers[0]!.receiver.track);
    expect(b.cb.track).toHaveBeenCalledWith('a-lid', pb.transceivers[0]!.receiver.track);
    // Candidates crossed and were taken once the other end's description was there.
    expect(pa.candidates.length).toBeGreaterThan(0);
    expect(pb.candidates.length).toBeGreaterThan(0);
    expect(a.cb.quality).toHaveBeenLastCalledWith('good');
  });

  /** The Opus parameters of a description, by name. */
  const opusParams = (sdp: string | undefined) =>
    Object.fromEntries(
      (/a=fmtp:111 (.*)/.exec(sdp ?? '')?.[1] ?? '')
        .trim()
        .split(';')
        .map((p) => p.split('=') as [string, string]),
    );

  it('tunes what each side receives to its own profile, so each sends with its own', async () => {
    const { pa, pb } = await pair('spraak', 'studio');
    expect(opusParams(pa.remoteSdps.at(-1))).toMatchObject({
      maxaveragebitrate: '128000',
      stereo: '0',
    });
    expect(pa.remoteSdps.at(-1)).toContain('m=audio 9 UDP/TLS/RTP/SAVPF 63 111');
    expect(opusParams(pb.remoteSdps.at(-1))).toMatchObject({
      maxaveragebitrate: '256000',
      stereo: '1',
      'sprop-stereo': '1',
    });
    expect(pb.remoteSdps.at(-1)).not.toContain('red/48000');
    expect(pb.transceivers[0]!.sender.params.encodings[0]!.maxBitrate).toBe(256_000);
  });

  it('tells the other end in its own description that it takes two channels, whatever it sends', async () => {
    // Without it the decoder at this end stays on one channel and a studio voice arrives mono.
    const { pa, pb } = await pair('spraak', 'studio');
    for (const peer of [pa, pb]) {
      expect(peer.localSdps.length).toBeGreaterThan(0);
      for (const sdp of peer.localSdps) expect(opusParams(sdp)).toMatchObject({ stereo: '1' });
    }
  });

  it('negotiates again when the profile changes, and settles a collision with the higher id giving way', async () => {
    const { hub, a, b, ta, tb, pa, pb } = await pair('spraak', 'spraak');
    hub.relayed.length = 0;
    // Both change at once: both offer, the offers cross.
    await Promise.all([a.room.publish(ta, 'studio', false), b.room.publish(tb, 'studio', false)]);
    await settle();
    expect(pb.rollbacks).toBe(1);
    expect(pa.rollbacks).toBe(0);
    expect(pa.signalingState).toBe('stable');
    expect(pb.signalingState).toBe('stable');
    expect(pa.remoteSdps.at(-1)).toContain('maxaveragebitrate=256000');
    expect(pb.remoteSdps.at(-1)).toContain('maxaveragebitrate=256000');
    expect(hub.relayed.filter((r) => r.kind === 'answer')).toEqual([
      { from: 'b-lid', to: 'a-lid', kind: 'answer' },
    ]);
  });

  it('mutes by sending no track, and sends the same track again when unmuted', async () => {
    const { a, ta, pa } = await pair();
    await a.room.setMuted(true);
    expect(pa.transceivers[0]!.sender.track).toBeNull();
    await a.room.setMuted(false);
    expect(pa.transceivers[0]!.sender.track).toBe(ta);
    expect(ta.enabled).toBe(true);
  });

  it('lets a member go when the service says so', async () => {
    const { a, b, pa } = await pair();
    await b.room.disconnect();
    await settle();
    expect(pa.closed).toBe(true);
    expect(a.cb.trackGone).toHaveBeenCalledWith('b-lid', pa.transceivers[0]!.receiver.track.id);
    expect(a.cb.memberGone).toHaveBeenCalledWith('b-lid');
    expect(b.cb.ended).toHaveBeenCalledWith('client');
    expect(a.cb.ended).not.toHaveBeenCalled();
  });

  it('ignores frames that match no record', async () => {
    const { a, pa } = await pair();
    const s = a.socket();
    for (const junk of [
      '{',
      '{"op":"signal","from":"b-lid","data":{"kind":"offer"}}',
      '{"op":"peerGone"}',
      42,
    ])
      s.deliver(junk);
    await settle();
    expect(pa.closed).toBe(false);
    expect(a.cb.ended).not.toHaveBeenCalled();
  });
});

describe('the end of a mesh room', () => {
  it.each([
    [meshCloseCodes.duplicate, 'duplicate'],
    [meshCloseCodes.removed, 'removed'],
    [meshCloseCodes.roomDeleted, 'room-deleted'],
    [meshCloseCodes.refused, 'other'],
  ] as const)('the service’s close code %s ends it as %s, at once', async (code, reason) => {
    const { hub, a, pa } = await pair();
    hub.gone(a.socket(), code);
    await settle();
    expect(a.cb.ended).toHaveBeenCalledTimes(1);
    expect(a.cb.ended).toHaveBeenCalledWith(reason);
    expect(meshEndReason(code)).toBe(reason);
    expect(a.cb.reconnecting).not.toHaveBeenCalled();
    expect(pa.closed).toBe(true);
  });

  const until = async (check: () => boolean) => {
    for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  };

  it.each([1006, 1011, 1000])(
    'a drop (%s) keeps the audio line while the service is away, and ends once it answers',
    async (code) => {
      const { hub, a, pa } = await pair();
      hub.down = true;
      const before = hub.opened;
      hub.gone(a.socket(), code);
      await until(() => hub.opened >= before + 3);
      expect(a.cb.reconnecting).toHaveBeenCalledTimes(1);
      expect(a.cb.ended).not.toHaveBeenCalled();
      expect(pa.closed).toBe(false);

      hub.down = false;
      await until(() => a.cb.ended.mock.calls.length > 0);
      await settle();
      expect(a.cb.ended).toHaveBeenCalledTimes(1);
      expect(a.cb.ended).toHaveBeenCalledWith('other');
      expect(pa.closed).toBe(true);
      // The look for the service is not left open.
      expect(a.socket().readyState).toBe(3);
    },
  );

  it('ends as dropped when the service stays away past the limit', async () => {
    const hub = new Hub();
    const a = member(hub, 'a-lid', 60);
    await a.room.connect('ws://x/voice/mesh', 'ta');
    hub.down = true;
    hub.gone(a.socket(), 1006);
    await until(() => a.cb.ended.mock.calls.length > 0);
    expect(a.cb.reconnecting).toHaveBeenCalledTimes(1);
    expect(a.cb.ended).toHaveBeenCalledWith('other');
    const opened = hub.opened;
    await settle();
    expect(hub.opened).toBe(opened);
  });

  it('leaving while the service is away ends as left and stops looking', async () => {
    const { hub, a, pa } = await pair();
    hub.down = true;
    hub.gone(a.socket(), 1006);
    await until(() => a.cb.reconnecting.mock.calls.length > 0);
    await a.room.disconnect();
    expect(a.cb.ended).toHaveBeenCalledWith('client');
    expect(pa.closed).toBe(true);
    const opened = hub.opened;
    await settle();
    await new Promise((r) => setTimeout(r, 30));
    expect(hub.opened).toBe(opened);
    expect(a.cb.ended).toHaveBeenCalledTimes(1);
  });

  it('fails to connect when the socket closes before the welcome', async () => {
    const hub = new Hub();
    const a = member(hub, 'a-lid');
    const connecting = a.room.connect('ws://x/voice/mesh', 'forged');
    a.socket().silent = true;
    await new Promise((r) => setTimeout(r));
    a.socket().closeFromService(meshCloseCodes.refused);
    await expect(connecting).rejects.toThrow(/4401/);
    expect(a.cb.ended).not.toHaveBeenCalled();
  });

  it('gives up a connect that is left before the welcome, and ends as left', async () => {
    const hub = new Hub();
    const a = member(hub, 'a-lid');
    const connecting = a.room.connect('ws://x/voice/mesh', 't');
    a.socket().silent = true;
    await new Promise((r) => setTimeout(r));
    await a.room.disconnect();
    await expect(connecting).rejects.toThrow();
    expect(a.cb.ended).toHaveBeenCalledWith('client');
  });
});
