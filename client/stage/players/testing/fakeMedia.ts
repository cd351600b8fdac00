// A media element on the test's command: it plays what the test tells it to and fires
// the events a real element would.

export class FakeMedia extends EventTarget {
  src = '';
  currentTime = 0;
  duration = Number.NaN;
  readyState = 0;
  paused = true;
  ended = false;
  seeking = false;
  playbackRate = 1;
  volume = 1;
  muted = false;
  playsInline = false;
  preload = '';
  disablePictureInPicture = false;
  style: Record<string, string> = {};
  nativeHls = false;
  /** What `play()` does; by default it starts. */
  playResult: (media: FakeMedia) => Promise<void> = (m) => {
    m.paused = false;
    m.fire('play');
    return Promise.resolve();
  };
  loads = 0;
  removed = false;
  readonly dataset: Record<string, string | undefined> = {};

  canPlayType(type: string): string {
    return this.nativeHls && type === 'application/vnd.apple.mpegurl' ? 'maybe' : '';
  }
  getAttribute(name: string): string | null {
    return name === 'src' && this.src !== '' ? this.src : null;
  }
  removeAttribute(name: string): void {
    if (name === 'src') this.src = '';
  }
  load(): void {
    this.loads++;
    this.readyState = 0;
  }
  play(): Promise<void> {
    return this.playResult(this);
  }
  pause(): void {
    this.paused = true;
    this.fire('pause');
  }
  remove(): void {
    this.removed = true;
  }
  fire(type: string): void {
    this.dispatchEvent(new Event(type));
  }
  /** Metadata in, at `duration` seconds, able to play ahead. */
  meta(duration: number, readyState = 4): void {
    this.duration = duration;
    this.readyState = readyState;
    this.fire('loadedmetadata');
  }
}

export const asVideo = (m: FakeMedia) => m as unknown as HTMLVideoElement;
