import { useEffect, useRef, useState } from 'react';
import { MANAGE_TEXTS as T, PICKER_EMOJI, typedEmoji } from './rules.ts';

/** The emoji of a board or sound: a grid of 48, a field to type or paste one, and "Geen". */
export function EmojiPicker({
  value,
  onChange,
  disabled = false,
}: {
  value: string | null;
  onChange: (emoji: string | null) => void;
  disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const wrap = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: PointerEvent) => {
      if (!wrap.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', close);
    return () => document.removeEventListener('pointerdown', close);
  }, [open]);

  const choose = (emoji: string | null) => {
    onChange(emoji);
    setTyped('');
    setOpen(false);
  };

  return (
    <div className="emoji-picker" ref={wrap}>
      <button
        type="button"
        className="emoji-picker-button"
        aria-label={T.emojiButton(value)}
        aria-expanded={open}
        aria-disabled={disabled || undefined}
        onClick={() => !disabled && setOpen(!open)}
      >
        <span aria-hidden="true">{value ?? '🙂'}</span>
      </button>
      {open && (
        <div
          className="emoji-picker-popover"
          role="dialog"
          aria-label={T.emojiTitle}
          data-own-escape=""
          onKeyDown={(e) => {
            if (e.key !== 'Escape') return;
            // Closes the picker only: the dialog around it leaves this Escape alone.
            setOpen(false);
          }}
        >
          <p className="emoji-picker-title">{T.emojiTitle}</p>
          <div className="emoji-picker-grid">
            {PICKER_EMOJI.map((emoji) => (
              <button
                key={emoji}
                type="button"
                aria-label={emoji}
                aria-pressed={emoji === value}
                onClick={() => choose(emoji)}
              >
                {emoji}
              </button>
            ))}
          </div>
          <input
            className="field-input"
            placeholder={T.emojiField}
            aria-label={T.emojiFieldLabel}
            value={typed}
            onChange={(e) => {
              const found = typedEmoji(e.target.value);
              if (found !== null) choose(found);
              else setTyped(e.target.value);
            }}
          />
          {value !== null && (
            <button type="button" className="btn btn-secondary" onClick={() => choose(null)}>
              {T.noEmoji}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
