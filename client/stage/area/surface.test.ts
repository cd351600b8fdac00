import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FRAME_CURSOR_EVERY_MS, IDLE_AFTER_MS, StageSurface } from './surface.ts';

// The stage surface in jsdom: no system full screen here, so it covers the window.

let surface: StageSurface;
let root: HTMLElement;
const frameCursor = vi.fn(async (_idle: boolean | null) => true);

function placeholder(width: number, height: number) {
  const el = document.createElement('div');
  el.getBoundingClientRect = () => ({ left: 10, top: 20, width, height }) as DOMRect;
  document.body.append(el);
  return el;
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      'setTimeout',
      'clearTimeout',
      'setInterval',
      'clearInterval',
      'requestAnimationFrame',
      'cancelAnimationFrame',
    ],
  });
  root = document.createElement('div');
  document.body.append(root);
  frameCursor.mockClear();
  surface = new StageSurface({ frameCursor, appRoot: () => root });
  surface.element.requestFullscreen = () => Promise.reject(new Error('refused'));
});
afterEach(() => {
  surface.destroy();
  root.remove();
  vi.useRealTimers();
});

describe('the stage surface', () => {
  it('lies over the view’s placeholder before the dock’s, and hides without one', () => {
    const dock = placeholder(120, 68);
    const off = surface.attach('dock', dock);
    vi.advanceTimersByTime(20);
    expect(surface.element.hidden).toBe(false);
    expect(surface.element.style.width).toBe('120px');
    const view = placeholder(640, 360);
    const offView = surface.attach('view', view);
    vi.advanceTimersByTime(20);
    expect(surface.element.style.width).toBe('640px');
    offView();
    off();
    vi.advanceTimersByTime(20);
    expect(surface.element.hidden).toBe(true);
    expect(surface.store.getState().placed).toBe(false);
  });

  it('covers the window when full screen is refused, making the rest inert until Escape', async () => {
    surface.attach('view', placeholder(640, 360));
    vi.advanceTimersByTime(20);
    await surface.toggleFullScreen();
    expect(surface.store.getState().fullScreen).toBe(true);
    expect(surface.element.classList.contains('stage-surface-cover')).toBe(true);
    expect(root.hasAttribute('inert')).toBe(true);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(surface.store.getState().fullScreen).toBe(false);
    expect(root.hasAttribute('inert')).toBe(false);
  });

  it('does not go full screen without a place', async () => {
    await surface.toggleFullScreen();
    expect(surface.store.getState().fullScreen).toBe(false);
  });

  it('has the host watch the pointer over an embedded frame in full screen, with the idle mark', async () => {
    surface.attach('view', placeholder(640, 360));
    vi.advanceTimersByTime(20);
    await surface.toggleFullScreen();
    const frame = document.createElement('iframe');
    surface.picture.append(frame);
    frame.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    vi.advanceTimersByTime(FRAME_CURSOR_EVERY_MS);
    expect(frameCursor).toHaveBeenLastCalledWith(false);
    vi.advanceTimersByTime(IDLE_AFTER_MS);
    expect(surface.store.getState().idle).toBe(true);
    expect(frameCursor).toHaveBeenLastCalledWith(true);
    frame.dispatchEvent(new MouseEvent('mouseout', { bubbles: true }));
    expect(frameCursor).toHaveBeenLastCalledWith(null);
    const calls = frameCursor.mock.calls.length;
    vi.advanceTimersByTime(FRAME_CURSOR_EVERY_MS * 3);
    expect(frameCursor.mock.calls.length).toBe(calls);
  });
});
