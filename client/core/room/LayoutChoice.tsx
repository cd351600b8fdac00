import { useStore } from 'zustand';
import { uiStore, type RoomLayout } from '../stores/ui.ts';
import './room.css';

const CHOICES: ReadonlyArray<{ layout: RoomLayout; name: string; text: string }> = [
  { layout: 'classic', name: 'Klassiek', text: 'Kanalen links, chat onder het podium.' },
  { layout: 'current', name: 'Naast elkaar', text: 'Chat rechts, geluiden onder het podium.' },
  { layout: 'cinema', name: 'Bioscoop', text: 'Groot beeld. Open de chat bovenin.' },
];

/** A small drawing of each layout: the stage filled, the rest outlined. */
function Drawing({ layout }: { layout: RoomLayout }) {
  const box = { fill: 'none', stroke: 'currentColor', strokeWidth: 1.5, rx: 2 } as const;
  const stage = { fill: 'currentColor', opacity: 0.45, rx: 2 } as const;
  return (
    <svg className="layout-drawing" viewBox="0 0 120 72" aria-hidden="true" focusable="false">
      <rect
        x="1"
        y="1"
        width="118"
        height="70"
        rx="5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.5"
        opacity="0.6"
      />
      {layout === 'classic' && (
        <>
          <rect x="6" y="6" width="22" height="60" {...box} />
          <rect x="33" y="6" width="81" height="32" {...stage} />
          <rect x="33" y="42" width="81" height="24" {...box} />
        </>
      )}
      {layout === 'current' && (
        <>
          <rect x="6" y="6" width="72" height="42" {...stage} />
          <rect x="6" y="52" width="72" height="14" {...box} />
          <rect x="83" y="6" width="31" height="60" {...box} />
        </>
      )}
      {layout === 'cinema' && (
        <>
          <rect x="6" y="6" width="108" height="52" {...stage} />
          <rect x="6" y="61" width="108" height="5" {...box} />
        </>
      )}
    </svg>
  );
}

/** "Kamerindeling": the room layout preference, kept in the UI store. */
export function LayoutChoice() {
  const current = useStore(uiStore, (s) => s.roomLayout);
  return (
    <fieldset className="layout-choice">
      <legend>Kamerindeling</legend>
      {CHOICES.map((c) => (
        // Marked on the label too: the host's engine has no :has() selector.
        <label key={c.layout} className="layout-option" data-checked={current === c.layout || undefined}>
          <input
            type="radio"
            name="room-layout"
            value={c.layout}
            checked={current === c.layout}
            onChange={() => uiStore.getState().setLayout(c.layout)}
            aria-describedby={`layout-${c.layout}-text`}
          />
          <Drawing layout={c.layout} />
          <span className="layout-name">{c.name}</span>
          <span className="layout-text" id={`layout-${c.layout}-text`}>
            {c.text}
          </span>
        </label>
      ))}
    </fieldset>
  );
}
