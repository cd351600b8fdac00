import {
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type RefObject,
} from 'react';
import { draggedValue, HANDLES, keyedValue, type HandleKind, type Range } from './rules.ts';

/**
 * The element's inner size, kept current while it lives (0 × 0 where nothing lays it out).
 * With `outer`, the size of the closest enclosing element matching that selector instead,
 * borders included (a pane is as wide as its outer edge).
 */
export function useElementSize<E extends HTMLElement>(
  ref: RefObject<E | null>,
  outer?: string,
): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const inner = ref.current;
    const el: HTMLElement | null = inner && outer ? inner.closest<HTMLElement>(outer) : inner;
    if (!el) return;
    const measure = () => {
      if (outer) {
        const { width, height } = el.getBoundingClientRect();
        setSize((s) => (s.width === width && s.height === height ? s : { width, height }));
        return;
      }
      const style = getComputedStyle(el);
      const width =
        el.clientWidth -
        parseFloat(style.paddingLeft || '0') -
        parseFloat(style.paddingRight || '0');
      const height =
        el.clientHeight -
        parseFloat(style.paddingTop || '0') -
        parseFloat(style.paddingBottom || '0');
      setSize((s) => (s.width === width && s.height === height ? s : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, outer]);
  return size;
}

interface Props {
  kind: HandleKind;
  label: string;
  /** the value as drawn */
  value: number;
  range: Range;
  /** stores a new value; the store clamps it against the same space */
  onChange(value: number): void;
  className?: string;
}

/**
 * A focusable separator that resizes by pointer (captured), arrow keys,
 * Home and End, and goes back to its default on a double click.
 */
export function ResizeHandle({ kind, label, value, range, onChange, className }: Props) {
  const spec = HANDLES[kind];
  const drag = useRef<{ id: number; x: number; y: number; start: number } | null>(null);
  const [dragging, setDragging] = useState(false);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (spec.primaryOnly && e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    e.currentTarget.focus({ preventScroll: true });
    drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY, start: value };
    setDragging(true);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    onChange(draggedValue(kind, d.start, e.clientX - d.x, e.clientY - d.y, range));
  };
  const end = () => {
    drag.current = null;
    setDragging(false);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const next = keyedValue(kind, e.key, value, range);
    if (next === null) return;
    e.preventDefault();
    onChange(next);
  };

  return (
    <div
      className={`resize-handle resize-${spec.orientation}${dragging ? ' resize-dragging' : ''}${className ? ` ${className}` : ''}`}
      role="separator"
      tabIndex={0}
      aria-label={label}
      aria-orientation={spec.orientation}
      aria-valuenow={Math.round(value)}
      aria-valuemin={range.min}
      aria-valuemax={Math.max(range.min, range.max)}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      onKeyDown={onKeyDown}
      onDoubleClick={() => onChange(spec.defaultValue)}
    />
  );
}
