import { useEffect, useRef, useState } from 'react';
import type WaveSurfer from 'wavesurfer.js';
import type { Region } from 'wavesurfer.js/dist/plugins/regions.esm.js';
import { Placeholder } from '../../core/ui/Placeholder.tsx';
import {
  initialZoom,
  minPieceMs,
  moveEnd,
  moveStart,
  regionSelection,
  UPLOAD_TEXTS as T,
  ZOOM_FROM_MS,
  zoomScale,
  type Selection,
} from './rules.ts';
import { limits } from '@jabberden/contract';

// The waveform with its one selection region, drawn by the waveform library from the
// peak envelope; the library loads the first time a waveform is shown.

const HEIGHT = 96;

function cssColour(name: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

export function Waveform({
  file,
  peaks,
  durationMs,
  selection,
  onDrag,
  onCommit,
  position,
}: {
  file: string;
  peaks: Float32Array;
  durationMs: number;
  selection: Selection;
  /** the edges while the member drags, not yet taken */
  onDrag: (selection: Selection) => void;
  onCommit: (selection: Selection) => void;
  /** where the loop is now (ms), while it plays */
  position: (() => number) | null;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [ready, setReady] = useState(false);
  const [zoom, setZoom] = useState(() => initialZoom(durationMs));
  const parts = useRef<{ ws: WaveSurfer; region: Region | null; line: HTMLDivElement } | null>(
    null,
  );
  // The handlers and the selection as they are now, for the library's callbacks.
  const now = useRef({ selection, onDrag, onCommit });
  now.current = { selection, onDrag, onCommit };
  const zoomable = durationMs > ZOOM_FROM_MS;

  useEffect(() => {
    const container = box.current;
    if (!container) return;
    let gone = false;
    let ws: WaveSurfer | null = null;
    void Promise.all([
      import('wavesurfer.js'),
      import('wavesurfer.js/dist/plugins/regions.esm.js'),
    ]).then(([{ default: WaveSurferLib }, { default: Regions }]) => {
      if (gone) return;
      const regions = Regions.create();
      const low = cssColour('--text-faint', '#8f8f8f');
      const accent = cssColour('--accent', '#f5a54a');
      const fill = cssColour('--accent-soft', 'rgba(245, 165, 74, 0.14)');
      const made = WaveSurferLib.create({
        container,
        height: HEIGHT,
        barWidth: 2,
        barGap: 1,
        barRadius: 1,
        waveColor: low,
        progressColor: low,
        cursorWidth: 0,
        interact: false,
        normalize: true,
        peaks: [peaks],
        duration: durationMs / 1000,
        plugins: [regions],
      });
      ws = made;
      const line = document.createElement('div');
      Object.assign(line.style, {
        position: 'absolute',
        top: '0',
        bottom: '0',
        width: '1px',
        background: accent,
        pointerEvents: 'none',
        zIndex: '6',
        display: 'none',
      });
      const limitsS = {
        minLength: minPieceMs(durationMs) / 1000,
        maxLength: limits.soundMaxDurationMs / 1000,
      };
      const live = (r: Region): Selection => ({
        startMs: Math.round(r.start * 1000),
        endMs: Math.round(r.end * 1000),
      });
      const place = (r: Region, sel: Selection) =>
        r.setOptions({ start: sel.startMs / 1000, end: sel.endMs / 1000 });
      made.on('ready', () => {
        if (gone) return;
        made.getWrapper().appendChild(line);
        const sel = now.current.selection;
        const region = regions.addRegion({
          start: sel.startMs / 1000,
          end: sel.endMs / 1000,
          color: fill,
          drag: true,
          resize: true,
          ...limitsS,
        });
        parts.current = { ws: made, region, line };
        regions.enableDragSelection({ color: fill, ...limitsS });
        if (zoomable) {
          made.zoom(made.getWidth() / 60);
          made.setScrollTime(Math.max(0, sel.startMs / 1000 - 2));
        }
        setReady(true);
      });
      regions.on('region-update', (r) => now.current.onDrag(live(r)));
      regions.on('region-updated', (r, side) => {
        const sel = now.current.selection;
        const next =
          side === 'start'
            ? moveStart(sel, r.start * 1000, durationMs)
            : side === 'end'
              ? moveEnd(sel, r.end * 1000, durationMs)
              : regionSelection(r.start, r.end, durationMs);
        place(r, next);
        now.current.onCommit(next);
      });
      regions.on('region-created', (r) => {
        const current = parts.current;
        if (!current || current.region === r) return;
        // A region drawn anew replaces the old one and is taken at once.
        current.region?.remove();
        current.region = r;
        const next = regionSelection(r.start, r.end, durationMs);
        place(r, next);
        now.current.onCommit(next);
      });
    });
    return () => {
      gone = true;
      parts.current = null;
      ws?.destroy();
    };
  }, [peaks, durationMs, zoomable]);

  // A selection changed elsewhere moves the region.
  useEffect(() => {
    const region = parts.current?.region;
    if (!ready || !region) return;
    const far = (a: number, b: number) => Math.abs(a * 1000 - b) > 1;
    if (far(region.start, selection.startMs) || far(region.end, selection.endMs))
      region.setOptions({ start: selection.startMs / 1000, end: selection.endMs / 1000 });
  }, [ready, selection.startMs, selection.endMs]);

  // The loop's position, every frame while it plays.
  useEffect(() => {
    const line = parts.current?.line;
    if (!ready || !line) return;
    if (!position) {
      line.style.display = 'none';
      return;
    }
    let frame = 0;
    const draw = () => {
      line.style.display = 'block';
      line.style.left = `${(position() / durationMs) * 100}%`;
      frame = requestAnimationFrame(draw);
    };
    draw();
    return () => {
      cancelAnimationFrame(frame);
      line.style.display = 'none';
    };
  }, [ready, position, durationMs]);

  const onZoom = (value: number) => {
    setZoom(value);
    const ws = parts.current?.ws;
    if (!ws) return;
    ws.zoom(zoomScale(value, ws.getWidth(), durationMs));
    ws.setScrollTime(Math.max(0, selection.startMs / 1000 - 1));
  };

  return (
    <div className="waveform">
      {!ready && <Placeholder label={T.waveformLoading} bars={2} style={{ height: HEIGHT }} />}
      <div
        ref={box}
        className="waveform-view"
        role="img"
        aria-label={T.waveform(file)}
        style={ready ? undefined : { position: 'absolute', visibility: 'hidden', width: '100%' }}
      />
      {zoomable && ready && (
        <label className="waveform-zoom">
          <span>{T.zoom}</span>
          <input
            type="range"
            min={0}
            max={100}
            value={zoom}
            aria-label={T.zoomLabel}
            onChange={(e) => onZoom(Number(e.target.value))}
          />
        </label>
      )}
    </div>
  );
}
