import * as Menu from '@radix-ui/react-dropdown-menu';
import { useId, type ReactElement } from 'react';
import { Icon, type IconProps } from '../../core/ui/icons.tsx';
import { EFFECTS, effectInfo } from '../effects/catalog.ts';
import type { EffectId } from '../settings.ts';
import { useVoice, useVoiceUi } from './context.tsx';
import { HearYourself } from './HearYourself.tsx';
import './effect-choice.css';

// The voice effect: a menu in the voice strip and cards in the settings, both changing the
// voice setting `effect`; the pipeline switches with a cross-fade, never with a new capture.

const ICONS: Record<EffectId, (p: IconProps) => ReactElement> = {
  none: (p) => (
    <Icon {...p}>
      <circle cx="12" cy="12" r="8" />
      <path d="M9 14c1.5 1.5 4.5 1.5 6 0M9.5 10h.01M14.5 10h.01" />
    </Icon>
  ),
  helium: (p) => (
    <Icon {...p}>
      <ellipse cx="12" cy="9" rx="5" ry="6" />
      <path d="M12 15l-1 2h2zM12 17c0 2-2 2-2 4" />
    </Icon>
  ),
  reus: (p) => (
    <Icon {...p}>
      <path d="M4 20l4-9 3 5 3-8 6 12z" />
    </Icon>
  ),
  geit: (p) => (
    <Icon {...p}>
      <path d="M7 5c-2 0-3 2-2 4M17 5c2 0 3 2 2 4M8 9h8l-1 7-3 3-3-3zM10 19v2M14 19v2" />
    </Icon>
  ),
  robot: (p) => (
    <Icon {...p}>
      <rect x="5" y="8" width="14" height="11" rx="2" />
      <path d="M12 8V4M9 13h.01M15 13h.01M9 16h6" />
    </Icon>
  ),
  radio: (p) => (
    <Icon {...p}>
      <rect x="7" y="7" width="10" height="14" rx="2" />
      <path d="M10 7V3M10 11h4M10 14h4" />
    </Icon>
  ),
  telefoon: (p) => (
    <Icon {...p}>
      <path d="M5 4h4l2 5-3 2a11 11 0 0 0 5 5l2-3 5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2z" />
    </Icon>
  ),
  megafoon: (p) => (
    <Icon {...p}>
      <path d="M4 10v4h3l9 5V5l-9 5zM7 14l1 5h2l-1-5M19 9a4 4 0 0 1 0 6" />
    </Icon>
  ),
  kathedraal: (p) => (
    <Icon {...p}>
      <path d="M12 2v4M10 4h4M6 21V11l6-5 6 5v10zM10 21v-4a2 2 0 0 1 4 0v4" />
    </Icon>
  ),
  echo: (p) => (
    <Icon {...p}>
      <path d="M5 12h.01M8 9a4 4 0 0 1 0 6M11 6a8 8 0 0 1 0 12M14 3a12 12 0 0 1 0 18" />
    </Icon>
  ),
  dronken: (p) => (
    <Icon {...p}>
      <path d="M7 3h10l-1 7a4 4 0 0 1-8 0zM12 14v6M8 21h8M8 7h8" />
    </Icon>
  ),
};

/** The effects icon: what the strip shows while the voice is as it is. */
export const EffectsIcon = (p: IconProps) => (
  <Icon {...p}>
    <path d="M12 3l1.8 4.2L18 9l-4.2 1.8L12 15l-1.8-4.2L6 9l4.2-1.8zM18 15l.9 2.1L21 18l-2.1.9L18 21l-.9-2.1L15 18l2.1-.9z" />
  </Icon>
);

export function EffectIcon({ effect, ...p }: IconProps & { effect: EffectId }) {
  return ICONS[effect](p);
}

function useChooseEffect(): (effect: EffectId) => void {
  const { controller } = useVoiceUi();
  return (effect) => controller.update({ effect });
}

/** The strip's effect menu, while connected; in the classic layout an icon button only. */
export function EffectMenu({ classic }: { classic: boolean }) {
  const effect = useVoice((s) => s.settings.effect);
  const choose = useChooseEffect();
  const on = effect !== 'none';
  const { label } = effectInfo(effect);
  const name = on ? `Stemeffect: ${label}` : 'Stemeffect';
  return (
    <Menu.Root>
      <Menu.Trigger
        className={`voice-btn voice-effect${on ? ' voice-effect-on' : ''}`}
        aria-label={name}
        aria-pressed={on}
        title={on ? name : 'Stemeffecten'}
      >
        {on ? <EffectIcon effect={effect} /> : <EffectsIcon />}
        {!classic && <span aria-hidden="true">{on ? label : 'Stemeffecten'}</span>}
        {on && <span className="visually-hidden">Stemeffect {label} staat aan</span>}
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu" side="top" align="start" sideOffset={6}>
          <Menu.Label className="menu-label">Stemeffect</Menu.Label>
          <Menu.RadioGroup value={effect} onValueChange={(v) => choose(v as EffectId)}>
            {EFFECTS.map((e) => (
              <Menu.RadioItem key={e.id} value={e.id} className="menu-item menu-radio">
                <EffectIcon effect={e.id} size={16} /> {e.label}
              </Menu.RadioItem>
            ))}
          </Menu.RadioGroup>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

/** One compact card per effect, with its icon, label and hint. */
export function EffectCards() {
  const effect = useVoice((s) => s.settings.effect);
  const choose = useChooseEffect();
  return (
    <div role="radiogroup" aria-label="Stemeffect" className="voice-cards voice-effect-cards">
      {EFFECTS.map((e) => (
        <button
          key={e.id}
          type="button"
          role="radio"
          aria-checked={e.id === effect}
          className="voice-choice voice-effect-card"
          onClick={() => choose(e.id)}
        >
          <EffectIcon effect={e.id} />
          <span>
            <strong>{e.label}</strong>
            <small>{e.hint}</small>
          </span>
        </button>
      ))}
    </div>
  );
}

/** The settings' "Stemeffect" section: the cards, then hear-yourself with its warning. */
export function EffectSettings() {
  const id = useId();
  return (
    <section aria-labelledby={id}>
      <h3 id={id}>Stemeffect</h3>
      <p className="voice-description">
        Iedereen in de kamer hoort het, tot je het weer uitzet. Gewoon praten blijft ook leuk.
      </p>
      <EffectCards />
      <HearYourself />
    </section>
  );
}
