import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { settings } from '../../core/settings/index.ts';
import { loadPicker, type MountPicker } from './load.ts';
import { placePopup } from './place.ts';
import { notePick, RECENT_EMOJI, shownOrder, type RecentEmoji } from './recent.ts';
import { PICKER_TEXTS, QUICK_REACTIONS } from './texts.ts';
import './emoji.css';

export type PickerMode = 'reaction' | 'composer';

const FULL = { width: 320, height: 380 };
const QUICK = { width: 320, height: 56 };

export interface EmojiPickerProps {
  mode: PickerMode;
  /** The button that opened it: the pop-up sits above it, and focus goes back to it. */
  anchor: RefObject<HTMLElement | null>;
  /** The chosen emoji's text; the pop-up has closed by then. */
  onPick(emoji: string): void;
  /** Closed without a choice (Escape, a click elsewhere). */
  onClose(): void;
  /** Tests hand in their own picker. */
  load?: () => Promise<MountPicker>;
}

type Loaded =
  | { state: 'loading' }
  | { state: 'failed' }
  | { state: 'ready'; mount: MountPicker; recent: RecentEmoji[] };

/** The emoji pop-up: in reaction mode the quick row first, else straight the whole catalogue. */
export function EmojiPicker({
  mode,
  anchor,
  onPick,
  onClose,
  load = loadPicker,
}: EmojiPickerProps) {
  const [expanded, setExpanded] = useState(mode === 'composer');
  const [loaded, setLoaded] = useState<Loaded>({ state: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const popup = useRef<HTMLDivElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const done = useRef(false);
  const size = expanded ? FULL : QUICK;

  // The catalogue starts loading as soon as any picker opens, quick row or not.
  useEffect(() => {
    let current = true;
    setLoaded({ state: 'loading' });
    Promise.all([load(), settings.get(RECENT_EMOJI)]).then(
      ([mount, recent]) => current && setLoaded({ state: 'ready', mount, recent: recent ?? [] }),
      () => current && setLoaded({ state: 'failed' }),
    );
    return () => {
      current = false;
    };
  }, [load, attempt]);

  const deliver = (emoji: string) => {
    if (done.current) return;
    done.current = true;
    void settings
      .get(RECENT_EMOJI)
      .then((list) => settings.set(RECENT_EMOJI, notePick(list ?? [], emoji)));
    // A reaction leaves focus on the button that asked for it; the composer takes it itself.
    if (mode === 'reaction') anchor.current?.focus();
    onPick(emoji);
  };
  const deliverRef = useRef(deliver);
  deliverRef.current = deliver;

  const ready = loaded.state === 'ready' ? loaded : null;
  useEffect(() => {
    if (!ready || !expanded || !host.current) return;
    return ready.mount(host.current, {
      recent: shownOrder(ready.recent),
      onSelect: (text) => deliverRef.current(text),
    });
  }, [ready, expanded]);

  useLayoutEffect(() => {
    const el = anchor.current;
    if (!el) return;
    const update = () =>
      setPlace(
        placePopup(el.getBoundingClientRect(), size, {
          width: window.innerWidth,
          height: window.innerHeight,
        }),
      );
    update();
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, [anchor, size]);

  // Escape or a press outside closes it; focus goes back to the opener.
  useEffect(() => {
    const close = () => {
      if (done.current) return;
      done.current = true;
      anchor.current?.focus();
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (popup.current?.contains(target) || anchor.current?.contains(target))) return;
      close();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('pointerdown', onDown, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('pointerdown', onDown, true);
    };
  }, [anchor, onClose]);

  const label = mode === 'reaction' ? PICKER_TEXTS.reactionLabel : PICKER_TEXTS.composerLabel;
  return createPortal(
    <div
      ref={popup}
      className="emoji-popup"
      role="dialog"
      aria-label={label}
      style={place ? { left: place.left, top: place.top } : { visibility: 'hidden' }}
    >
      {!expanded ? (
        <div className="emoji-quick" role="group" aria-label={PICKER_TEXTS.quick}>
          {QUICK_REACTIONS.map((emoji) => (
            <button
              key={emoji}
              type="button"
              className="emoji-quick-pick"
              onClick={() => deliver(emoji)}
            >
              {emoji}
            </button>
          ))}
          <button
            type="button"
            className="emoji-quick-more"
            onClick={() => setExpanded(true)}
            autoFocus
          >
            {PICKER_TEXTS.more}
          </button>
        </div>
      ) : loaded.state === 'failed' ? (
        <div className="emoji-failed" role="alert">
          <p>{PICKER_TEXTS.failed}</p>
          <button
            type="button"
            className="btn btn-secondary btn-small"
            onClick={() => setAttempt((n) => n + 1)}
          >
            {PICKER_TEXTS.retry}
          </button>
        </div>
      ) : loaded.state === 'loading' ? (
        <div className="emoji-loading" role="status" aria-label={PICKER_TEXTS.loading} />
      ) : (
        <div ref={host} className="emoji-host" />
      )}
    </div>,
    document.body,
  );
}
