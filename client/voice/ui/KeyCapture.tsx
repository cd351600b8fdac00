import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { useVoiceUi } from './context.tsx';
import { captureAccelerator, keyCaps } from './strip.ts';

const REFUSED =
  'Die toets kan Jabberden niet vastpakken: hij typt gewoon iets, of een andere app heeft hem al. Kies een F-toets, of zet Ctrl of Alt ervoor.';

/** Picks a key for a shortcut: click, then press it. */
export function KeyCapture({
  label,
  value,
  registered,
  onChange,
}: {
  label: string;
  value: string | null;
  /** What the last registration said of this key; null when unknown. */
  registered: boolean | null;
  onChange: (text: string | null) => void;
}) {
  const { where } = useVoiceUi();
  const [capturing, setCapturing] = useState(false);
  // The Space or Enter that ended a capture must not start the next one.
  const justCaptured = useRef(false);
  const labelId = useId();
  const buttonId = useId();

  const finish = (text: string | null | undefined) => {
    setCapturing(false);
    justCaptured.current = true;
    if (text !== undefined) onChange(text);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!capturing) return;
    if (e.key === 'Tab') {
      setCapturing(false);
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') return finish(undefined);
    if (e.code === 'Backspace' && !e.ctrlKey && !e.altKey && !e.metaKey) return finish(null);
    const text = captureAccelerator(e);
    if (text !== null) finish(text);
  };

  return (
    <div className="voice-key">
      <span id={labelId} className="voice-key-label">
        {label}
      </span>
      <div className="voice-row">
        <button
          id={buttonId}
          type="button"
          className="btn btn-secondary btn-small"
          aria-labelledby={`${labelId} ${buttonId}`}
          aria-pressed={capturing}
          onClick={() => {
            if (justCaptured.current) {
              justCaptured.current = false;
              return;
            }
            setCapturing((c) => !c);
          }}
          onKeyDown={onKeyDown}
          onKeyUp={() => {
            if (justCaptured.current) setTimeout(() => (justCaptured.current = false), 0);
          }}
          onBlur={() => setCapturing(false)}
        >
          {capturing
            ? 'Druk op een toets…'
            : value === null
              ? 'Geen toets'
              : keyCaps(value, where.platform).map((cap, i) => <kbd key={i}>{cap}</kbd>)}
        </button>
        {value !== null && !capturing && (
          <button type="button" className="btn btn-ghost btn-small" onClick={() => onChange(null)}>
            {`${label}: toets wissen`}
          </button>
        )}
      </div>
      {value !== null && registered === false && <p className="voice-warning">{REFUSED}</p>}
    </div>
  );
}
