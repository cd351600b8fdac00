import type { Quality } from '../settings.ts';

// The one seam between the voice session and a media server's client library.

export type ConnectionQualityLevel = 'excellent' | 'good' | 'poor' | 'lost' | 'unknown';

/**
 * Why a room ended: `client` after our own `disconnect`; `duplicate` when the
 * same identity joined elsewhere; `removed` by the server; `room-deleted`; or
 * anything else as `other`.
 */
export type RoomEndReason = 'client' | 'duplicate' | 'removed' | 'room-deleted' | 'other';

/** Raised by the room client; only audio is reported. Identities are user ids. */
export interface VoiceRoomCallbacks {
  track(identity: string, track: MediaStreamTrack): void;
  trackGone(identity: string, trackId: string): void;
  memberGone(identity: string): void;
  reconnecting(): void;
  reconnected(): void;
  quality(level: ConnectionQualityLevel): void;
  ended(reason: RoomEndReason): void;
}

export interface VoiceRoom {
  /** Completes once connected; every remote audio track is subscribed automatically. */
  connect(url: string, token: string): Promise<void>;
  /** Replaces any earlier publication (whose track is kept) with this microphone track. */
  publish(track: MediaStreamTrack, quality: Quality, muted: boolean): Promise<void>;
  /** Mutes or unmutes the current publication, if any. */
  setMuted(muted: boolean): Promise<void>;
  /** Leaves without stopping local tracks; `ended('client')` follows. */
  disconnect(): Promise<void>;
}

export type CreateVoiceRoom = (callbacks: VoiceRoomCallbacks) => VoiceRoom;

/** What publishing asks of the media server per quality profile. */
export interface PublishProfile {
  maxBitrate: number;
  stereo: boolean;
  dtx: boolean;
  red: boolean;
}

export const PUBLISH_PROFILES: Record<Quality, PublishProfile> = {
  spraak: { maxBitrate: 128_000, stereo: false, dtx: true, red: true },
  studio: { maxBitrate: 256_000, stereo: true, dtx: false, red: false },
  max: { maxBitrate: 510_000, stereo: true, dtx: false, red: false },
};
