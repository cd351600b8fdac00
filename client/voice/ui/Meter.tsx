import { useEffect, useRef } from 'react';
import type { MeterOptions } from '../speaking.ts';
import { useVoiceUi } from './context.tsx';

/** A level bar; the level loop draws it directly, without re-rendering. */
export function Meter({
  className = '',
  label,
  ...options
}: MeterOptions & { className?: string; label?: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  const { addMeter } = useVoiceUi();
  const { kind, floorDb, ceilingDb, thresholdDb } = options;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    return addMeter(el, { kind, floorDb, ceilingDb, thresholdDb });
  }, [addMeter, kind, floorDb, ceilingDb, thresholdDb]);
  return (
    <span
      ref={ref}
      className={`voice-meter ${className}`}
      data-meter-kind={kind}
      {...(label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true })}
    >
      <span className="voice-meter-bar" />
    </span>
  );
}
