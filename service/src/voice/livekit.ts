import { AccessToken, RoomServiceClient } from 'livekit-server-sdk';

// Grants for a LiveKit media server: the participant identity is the member's
// user id, the room is the channel's, and the member may publish and listen
// but sends no data messages.

export interface LiveKitSettings {
  url: string;
  apiKey: string;
  apiSecret: string;
}

export function liveKitRoomName(channelId: string): string {
  return `channel-${channelId}`;
}

export async function mintLiveKitToken(
  settings: LiveKitSettings,
  userId: string,
  channelId: string,
  ttlSeconds: number,
): Promise<string> {
  const token = new AccessToken(settings.apiKey, settings.apiSecret, {
    identity: userId,
    ttl: ttlSeconds,
  });
  token.addGrant({
    room: liveKitRoomName(channelId),
    roomJoin: true,
    canPublish: true,
    canSubscribe: true,
    canPublishData: false,
  });
  return token.toJwt();
}

/** The server's API address: the same host over http(s). */
export function liveKitApiUrl(url: string): string {
  return url.replace(/^ws(s?):\/\//i, 'http$1://');
}

const api = (settings: LiveKitSettings) =>
  new RoomServiceClient(liveKitApiUrl(settings.url), settings.apiKey, settings.apiSecret);

/** Takes a member out of the channel's room on the media server. */
export async function removeFromLiveKit(
  settings: LiveKitSettings,
  userId: string,
  channelId: string,
): Promise<void> {
  await api(settings).removeParticipant(liveKitRoomName(channelId), userId);
}

/** Closes the channel's room on the media server (the channel is gone). */
export async function deleteLiveKitRoom(
  settings: LiveKitSettings,
  channelId: string,
): Promise<void> {
  await api(settings).deleteRoom(liveKitRoomName(channelId));
}
