import { createStore, type StoreApi } from 'zustand/vanilla';

// The one element the picture lives in, for the whole client, so that players survive
// moving between views. It lies over a placeholder (the stage view's, else the dock's)
// and follows its place on every frame; full screen, its idle mark and the host's
// cursor framing over embedded frames belong to it as well.

export type PlaceholderKind = 'view' | 'dock';

export interface SurfaceState {
  /** Whether the surface lies over a placeholder with an area. */
  placed: boolean;
  fullScreen: boolean;
  /** No pointer movement or focus change for a while (controls and pointer hide). */
  idle: boolean;
}

export interface SurfaceDeps {
  /** The host's `frame_cursor`; absent outside the desktop host. */
  frameCursor?: (idle: boolean | null) => Promise<unknown>;
  /** The element made inert while the surface is full screen. */
  appRoot?: () => HTMLElement | null;
}

export const IDLE_AFTER_MS = 2200;
export const FRAME_CURSOR_EVERY_MS = 120;

export class StageSurface {
  readonly element: HTMLDivElement;
  readonly picture: HTMLDivElement;
  readonly overlay: HTMLDivElement;
  /** Where the transport bar goes while full screen. */
  readonly bar: HTMLDivElement;
  readonly store: StoreApi<SurfaceState> = createStore<SurfaceState>(() => ({
    placed: false,
    fullScreen: false,
    idle: false,
  }));
  private readonly placeholders = new Map<PlaceholderKind, HTMLElement>();
  private frame = 0;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private cursorTimer: ReturnType<typeof setInterval> | null = null;
  private overFrame = false;
  private covering = false;
  private focusBefore: Element | null = null;

  constructor(private readonly deps: SurfaceDeps = {}) {
    const doc = document;
    this.element = doc.createElement('div');
    this.element.className = 'stage-surface';
    this.element.tabIndex = -1;
    this.element.hidden = true;
    this.picture = doc.createElement('div');
    this.picture.className = 'stage-surface-picture';
    this.overlay = doc.createElement('div');
    this.overlay.className = 'stage-surface-overlay';
    this.bar = doc.createElement('div');
    this.bar.className = 'stage-surface-bar';
    this.element.append(this.picture, this.overlay, this.bar);
    doc.body.append(this.element);

    const wake = () => this.wake();
    this.element.addEventListener('pointermove', wake);
    this.element.addEventListener('pointerdown', wake);
    this.element.addEventListener('focusin', wake);
    this.element.addEventListener('dblclick', (e) => {
      if (this.picture.contains(e.target as Node)) void this.toggleFullScreen();
    });
    // The parent page sees the pointer go into and out of an embedded frame.
    this.picture.addEventListener('mouseover', (e) => {
      if ((e.target as Element).tagName === 'IFRAME') this.setOverFrame(true);
    });
    this.picture.addEventListener('mouseout', (e) => {
      if ((e.target as Element).tagName === 'IFRAME') this.setOverFrame(false);
    });
    doc.addEventListener('fullscreenchange', () => {
      if (doc.fullscreenElement !== this.element && !this.covering) this.leftFullScreen();
    });
    doc.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && this.covering) void this.toggleFullScreen();
    });
  }

  /** Puts a placeholder in place; the returned call takes it away again. */
  attach(kind: PlaceholderKind, placeholder: HTMLElement): () => void {
    this.placeholders.set(kind, placeholder);
    this.follow();
    return () => {
      if (this.placeholders.get(kind) === placeholder) this.placeholders.delete(kind);
      this.follow();
    };
  }

  async toggleFullScreen(): Promise<void> {
    if (this.store.getState().fullScreen) {
      if (this.covering) {
        this.covering = false;
        this.leftFullScreen();
      } else if (document.fullscreenElement) await document.exitFullscreen().catch(() => {});
      return;
    }
    if (!this.store.getState().placed) return;
    this.focusBefore = document.activeElement;
    try {
      await this.element.requestFullscreen();
    } catch {
      // Refused (a frame without the permission, a host without it): cover the window.
      this.covering = true;
      this.element.classList.add('stage-surface-cover');
    }
    this.enteredFullScreen();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.stopIdle();
    this.element.remove();
  }

  private enteredFullScreen(): void {
    this.element.classList.add('stage-surface-full');
    const root = this.deps.appRoot?.();
    if (root) {
      root.setAttribute('inert', '');
      root.setAttribute('aria-hidden', 'true');
    }
    this.store.setState({ fullScreen: true });
    this.element.focus();
    this.wake();
    this.follow();
  }

  private leftFullScreen(): void {
    if (!this.store.getState().fullScreen) return;
    this.element.classList.remove('stage-surface-full', 'stage-surface-cover');
    const root = this.deps.appRoot?.();
    if (root) {
      root.removeAttribute('inert');
      root.removeAttribute('aria-hidden');
    }
    this.store.setState({ fullScreen: false, idle: false });
    this.stopIdle();
    this.setOverFrame(false);
    if (this.focusBefore instanceof HTMLElement) this.focusBefore.focus();
    this.focusBefore = null;
    this.follow();
  }

  private wake(): void {
    if (this.store.getState().idle) this.store.setState({ idle: false });
    this.element.classList.remove('stage-surface-idle');
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (!this.store.getState().fullScreen) return;
      this.store.setState({ idle: true });
      this.element.classList.add('stage-surface-idle');
    }, IDLE_AFTER_MS);
  }

  private stopIdle(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    this.element.classList.remove('stage-surface-idle');
  }

  private setOverFrame(over: boolean): void {
    const frameCursor = this.deps.frameCursor;
    if (!frameCursor || over === this.overFrame) return;
    this.overFrame = over;
    if (this.cursorTimer !== null) clearInterval(this.cursorTimer);
    this.cursorTimer = null;
    if (over && this.store.getState().fullScreen) {
      // The frame hides the pointer from this page: the host watches it meanwhile.
      this.cursorTimer = setInterval(() => {
        if (!this.store.getState().fullScreen) return;
        frameCursor(this.store.getState().idle).catch(() => {});
      }, FRAME_CURSOR_EVERY_MS);
    } else frameCursor(null).catch(() => {});
  }

  /** Follows the placeholder in force on every frame while one is attached. */
  private follow(): void {
    if (this.frame !== 0) return;
    const step = () => {
      this.frame = 0;
      const target = this.placeholders.get('view') ?? this.placeholders.get('dock') ?? null;
      const full = this.store.getState().fullScreen;
      const rect = target?.getBoundingClientRect();
      const placed = rect !== undefined && rect.width > 0 && rect.height > 0;
      if (!full) {
        this.element.hidden = !placed;
        if (placed) {
          const s = this.element.style;
          s.left = `${rect.left}px`;
          s.top = `${rect.top}px`;
          s.width = `${rect.width}px`;
          s.height = `${rect.height}px`;
        }
      }
      if (placed !== this.store.getState().placed) this.store.setState({ placed });
      if (target !== null || full) this.frame = requestAnimationFrame(step);
    };
    this.frame = requestAnimationFrame(step);
  }
}

let surface: StageSurface | null = null;
let surfaceDeps: SurfaceDeps = {};

/** Sets what the surface takes from the host before it is first made. */
export function configureSurface(deps: SurfaceDeps): void {
  surfaceDeps = deps;
}

/** The client's one stage surface, made on first use. */
export function stageSurface(): StageSurface {
  surface ??= new StageSurface(surfaceDeps);
  return surface;
}
