import type { PlaybackElement } from '../remote.ts';

// Stand-ins for media tracks, streams and playback elements, which jsdom lacks.

let nextTrack = 1;

export function fakeTrack(id = `track-${nextTrack++}`): MediaStreamTrack {
  return { id, kind: 'audio', enabled: false } as unknown as MediaStreamTrack;
}

export function fakeStream(track: MediaStreamTrack): MediaStream {
  return { getTracks: () => [track] } as unknown as MediaStream;
}

export class FakeElement implements PlaybackElement {
  muted = false;
  srcObject: MediaProvider | null = null;
  playing = false;
  sinkId: string | null = null;
  constructor(private readonly refusePlay = false) {}
  play() {
    if (this.refusePlay) return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
    this.playing = true;
    return Promise.resolve();
  }
  pause() {
    this.playing = false;
  }
  setSinkId = async (id: string) => {
    this.sinkId = id;
  };
}
