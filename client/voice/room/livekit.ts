import { log } from '../../core/log.ts';
import type { Quality } from '../settings.ts';
import {
  PUBLISH_PROFILES,
  type ConnectionQualityLevel,
  type CreateVoiceRoom,
  type RoomEndReason,
  type VoiceRoom,
  type VoiceRoomCallbacks,
} from './types.ts';

// The room client for LiveKit media servers. The library is handed in (the
// module as imported), so this file is read without it and tests hand in a
// stand-in of the same shape.

interface TrackLike {
  kind: string;
  mediaStreamTrack: MediaStreamTrack;
}
interface ParticipantLike {
  identity: string;
}
interface PublicationLike {
  track?: unknown;
  mute(): Promise<unknown>;
  unmute(): Promise<unknown>;
}

/** The parts of a LiveKit room this client uses. */
export interface LiveKitRoomShape {
  localParticipant: ParticipantLike & {
    publishTrack(
      track: MediaStreamTrack,
      options: Record<string, unknown>,
    ): Promise<PublicationLike>;
    unpublishTrack(track: never, stopOnUnpublish?: boolean): Promise<unknown>;
  };
  on(event: string, listener: (...args: never[]) => void): unknown;
  connect(url: string, token: string, options?: Record<string, unknown>): Promise<void>;
  disconnect(stopTracks?: boolean): Promise<void>;
  startAudio(): Promise<void>;
}

/** The parts of the library this client uses. */
export interface LiveKitLibrary {
  Room: new (options: Record<string, unknown>) => LiveKitRoomShape;
  RoomEvent: {
    TrackSubscribed: string;
    TrackUnsubscribed: string;
    ParticipantDisconnected: string;
    Reconnecting: string;
    SignalReconnecting: string;
    Reconnected: string;
    ConnectionQualityChanged: string;
    Disconnected: string;
  };
  DisconnectReason: {
    CLIENT_INITIATED: number;
    DUPLICATE_IDENTITY: number;
    PARTICIPANT_REMOVED: number;
    ROOM_DELETED: number;
  };
  Track: { Source: { Microphone: string } };
}

const QUALITY_LEVELS: readonly ConnectionQualityLevel[] = [
  'excellent',
  'good',
  'poor',
  'lost',
  'unknown',
];

export function qualityLevel(value: unknown): ConnectionQualityLevel {
  return QUALITY_LEVELS.find((q) => q === value) ?? 'unknown';
}

export function endReason(lib: LiveKitLibrary, reason: unknown): RoomEndReason {
  const r = lib.DisconnectReason;
  if (reason === r.CLIENT_INITIATED) return 'client';
  if (reason === r.DUPLICATE_IDENTITY) return 'duplicate';
  if (reason === r.PARTICIPANT_REMOVED) return 'removed';
  if (reason === r.ROOM_DELETED) return 'room-deleted';
  return 'other';
}

/** The publish options of a quality profile, as the library takes them. */
export function publishOptions(lib: LiveKitLibrary, quality: Quality): Record<string, unknown> {
  const p = PUBLISH_PROFILES[quality];
  return {
    source: lib.Track.Source.Microphone,
    audioPreset: { maxBitrate: p.maxBitrate },
    forceStereo: p.stereo,
    dtx: p.dtx,
    red: p.red,
  };
}

export function createLiveKitRooms(
  lib: LiveKitLibrary,
  audioContext: () => AudioContext,
): CreateVoiceRoom {
  return (callbacks: VoiceRoomCallbacks): VoiceRoom => {
    const room = new lib.Room({
      adaptiveStream: false,
      dynacast: false,
      stopLocalTrackOnUnpublish: false,
      disconnectOnPageLeave: true,
      webAudioMix: { audioContext: audioContext() },
    });
    const E = lib.RoomEvent;
    let published: { track: MediaStreamTrack; publication: PublicationLike } | null = null;
    let leaving = false;
    let ended = false;

    const on = <A extends unknown[]>(event: string, listener: (...args: A) => void) =>
      room.on(event, listener as unknown as (...args: never[]) => void);

    on(E.TrackSubscribed, (track: TrackLike, _pub: unknown, participant: ParticipantLike) => {
      if (track.kind === 'audio') callbacks.track(participant.identity, track.mediaStreamTrack);
    });
    on(E.TrackUnsubscribed, (track: TrackLike, _pub: unknown, participant: ParticipantLike) => {
      if (track.kind === 'audio')
        callbacks.trackGone(participant.identity, track.mediaStreamTrack.id);
    });
    on(E.ParticipantDisconnected, (participant: ParticipantLike) =>
      callbacks.memberGone(participant.identity),
    );
    // Media and signalling both report their reconnects; the session sees one.
    on(E.Reconnecting, () => callbacks.reconnecting());
    on(E.SignalReconnecting, () => callbacks.reconnecting());
    on(E.Reconnected, () => callbacks.reconnected());
    on(E.ConnectionQualityChanged, (quality: unknown, participant: ParticipantLike | undefined) => {
      if (participant === room.localParticipant) callbacks.quality(qualityLevel(quality));
    });
    on(E.Disconnected, (reason: unknown) => {
      if (ended) return;
      ended = true;
      callbacks.ended(leaving ? 'client' : endReason(lib, reason));
    });

    return {
      async connect(url, token) {
        await room.connect(url, token, { autoSubscribe: true });
        room.startAudio().catch(() => {
          // playback may wait for a gesture; the session offers "Geluid aan"
        });
      },
      async publish(track, quality, muted) {
        const earlier = published;
        published = null;
        if (earlier) await room.localParticipant.unpublishTrack(earlier.track as never, false);
        track.enabled = true;
        const publication = await room.localParticipant.publishTrack(
          track,
          publishOptions(lib, quality),
        );
        published = { track, publication };
        if (muted) await publication.mute();
      },
      async setMuted(muted) {
        const current = published;
        if (!current) return;
        await (muted ? current.publication.mute() : current.publication.unmute());
      },
      async disconnect() {
        leaving = true;
        try {
          await room.disconnect(false);
        } catch (error) {
          log.warn('voice: leaving the room failed', error);
        }
      },
    };
  };
}
