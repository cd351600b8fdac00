// The HLS library behind a small face, read only when a stream first needs it. Its
// default loader uses XHR, which the desktop host's proxy scheme answers (fetch does not
// reach it there), so no loader is configured.

export interface HlsInstance {
  loadSource(url: string): void;
  attachMedia(element: HTMLMediaElement): void;
  onFatal(listener: () => void): void;
  destroy(): void;
}

export interface HlsLibrary {
  isSupported(): boolean;
  create(startPosition: number): HlsInstance;
}

let loading: Promise<HlsLibrary> | null = null;

export function loadHls(): Promise<HlsLibrary> {
  loading ??= import('hls.js').then(({ default: Hls }) => ({
    isSupported: () => Hls.isSupported(),
    create(startPosition) {
      const hls = new Hls({ startPosition });
      return {
        loadSource: (url) => hls.loadSource(url),
        attachMedia: (element) => hls.attachMedia(element),
        onFatal(listener) {
          hls.on(Hls.Events.ERROR, (_event, data) => {
            if (data.fatal) listener();
          });
        },
        destroy: () => hls.destroy(),
      };
    },
  }));
  loading.catch(() => {
    loading = null;
  });
  return loading;
}
