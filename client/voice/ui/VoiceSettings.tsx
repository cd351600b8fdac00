import { useEffect, useId, type ReactNode } from 'react';
import { Button } from '../../core/ui/Button.tsx';
import { NOISE_MODES, QUALITIES, SENSITIVITY_MAX_DB, SENSITIVITY_MIN_DB } from '../settings.ts';
import type { VoiceShortcuts } from '../settings.ts';
import {
  inputChoice,
  outputChoice,
  storableDeviceId,
  storableShortcut,
  testButtonText,
  type Option,
} from './choices.ts';
import { useVoice, useVoiceUi } from './context.tsx';
import { EffectSettings } from './EffectChoice.tsx';
import { KeyCapture } from './KeyCapture.tsx';
import { Meter } from './Meter.tsx';
import { decibelText, sensitivityFromSlider } from './strip.ts';
import { micProblemText, NOISE_TEXTS, OUTPUT_NOTE, QUALITY_TEXTS } from './texts.ts';
import './voice.css';

function Section({
  title,
  description,
  children,
}: {
  title: string;
  description?: string;
  children: ReactNode;
}) {
  const id = useId();
  return (
    <section aria-labelledby={id}>
      <h3 id={id}>{title}</h3>
      {description && <p className="voice-description">{description}</p>}
      {children}
    </section>
  );
}

function Choice({
  label,
  options,
  value,
  disabledPlaceholder,
  onChoose,
}: {
  label: string;
  options: Option[];
  value: string;
  /** Set while the list cannot be used yet: shown as the only entry. */
  disabledPlaceholder: string | null;
  onChoose: (value: string) => void;
}) {
  if (disabledPlaceholder !== null)
    return (
      <select aria-label={label} disabled value="">
        <option value="">{disabledPlaceholder}</option>
      </select>
    );
  return (
    <select aria-label={label} value={value} onChange={(e) => onChoose(e.target.value)}>
      {options.map((o) => (
        <option key={o.value} value={o.value} disabled={o.disabled}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

function Cards<T extends string>({
  label,
  items,
  value,
  onChoose,
  two,
}: {
  label: string;
  items: ReadonlyArray<{ id: T; label: string; hint: string }>;
  value: T;
  onChoose: (id: T) => void;
  two?: boolean;
}) {
  return (
    <div
      role="radiogroup"
      aria-label={label}
      className={two ? 'voice-cards voice-cards-two' : 'voice-cards'}
    >
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="radio"
          aria-checked={item.id === value}
          className="voice-choice"
          onClick={() => onChoose(item.id)}
        >
          <strong>{item.label}</strong>
          <small>{item.hint}</small>
        </button>
      ))}
    </div>
  );
}

function Microphone() {
  const { controller, where } = useVoiceUi();
  const devices = useVoice((s) => s.devices);
  const chosen = useVoice((s) => s.settings.inputDeviceId);
  const testing = useVoice((s) => s.testing);
  const mic = useVoice((s) => s.mic);
  const idle = useVoice((s) => s.connection.phase === 'idle');
  const choice = inputChoice(devices, chosen);
  // Also when the capture itself fell back, before the list could tell.
  const fellBack =
    (choice.fellBack && devices.labelled) ||
    (chosen !== null && mic.state === 'on' && controller.micFellBack());

  let below: ReactNode = null;
  if (mic.state === 'error') {
    const text = micProblemText(mic.problem, where);
    below = (
      <div className="voice-problem" role="alert">
        <strong>{text.title}</strong>
        <p>{text.body}</p>
      </div>
    );
  } else if (fellBack) {
    below = (
      <p className="voice-warning">
        Je gekozen microfoon is niet aangesloten. Je praat nu via de standaardmicrofoon; sluit je
        hem weer aan, dan schakelt Jabberden vanzelf terug.
      </p>
    );
  } else if (mic.state === 'on' && (testing || !idle)) {
    below = (
      <div>
        <Meter kind="input" label="Microfoonniveau" />
        <p className="voice-description">
          {testing
            ? 'Praat even om je instellingen te testen.'
            : 'Dit is wat je microfoon nu hoort.'}
        </p>
      </div>
    );
  } else if (!devices.labelled) {
    below = (
      <p className="voice-description">
        Je ziet de namen van je microfoons pas als Jabberden er één keer bij mag. Het systeem vraagt
        het je één keer.
      </p>
    );
  }

  return (
    <Section
      title="Microfoon"
      description="Tijdens de test hoor je jezelf direct. Gebruik een koptelefoon om rondzingen te voorkomen."
    >
      <div className="voice-row">
        <Choice
          label="Invoer"
          options={choice.options}
          value={choice.value}
          disabledPlaceholder={devices.labelled ? null : 'Nog geen toegang tot je microfoon'}
          onChoose={(value) => {
            const id = storableDeviceId(value);
            if (id !== undefined) controller.update({ inputDeviceId: id });
          }}
        />
        <Button
          className="btn btn-secondary btn-small"
          busy={testing && mic.state === 'starting'}
          aria-pressed={testing}
          onClick={() => controller.setTesting(!testing)}
        >
          {testButtonText(testing, devices.labelled)}
        </Button>
      </div>
      {below}
    </Section>
  );
}

function Output() {
  const { controller, where, canChooseOutput } = useVoiceUi();
  const devices = useVoice((s) => s.devices);
  const chosen = useVoice((s) => s.settings.outputDeviceId);
  if (!canChooseOutput())
    return (
      <Section title="Uitvoer">
        <p className="voice-description">
          {where.platform === 'macos' ? OUTPUT_NOTE.macos : OUTPUT_NOTE.other}
        </p>
      </Section>
    );
  const choice = outputChoice(devices, chosen);
  return (
    <Section title="Uitvoer" description="Waar je de anderen en de soundboards hoort.">
      <Choice
        label="Uitvoer"
        options={choice.options}
        value={choice.value}
        disabledPlaceholder={devices.labelled ? null : 'Geef eerst je microfoon toegang'}
        onChoose={(value) => {
          const id = storableDeviceId(value);
          if (id !== undefined) controller.update({ outputDeviceId: id });
        }}
      />
    </Section>
  );
}

function Quality() {
  const { controller } = useVoiceUi();
  const quality = useVoice((s) => s.settings.quality);
  return (
    <Section
      title="Geluidskwaliteit"
      description="Je kunt tijdens een gesprek wisselen. Je stem valt dan heel even weg."
    >
      <Cards
        label="Geluidskwaliteit"
        items={QUALITIES.map((id) => ({ id, ...QUALITY_TEXTS[id] }))}
        value={quality}
        onChoose={(id) => controller.update({ quality: id })}
      />
    </Section>
  );
}

function NoiseSuppression() {
  const { controller } = useVoiceUi();
  const quality = useVoice((s) => s.settings.quality);
  const modes = useVoice((s) => s.settings.noiseSuppression);
  return (
    <Section
      title="Ruisonderdrukking"
      description="Je kiest dit per geluidskwaliteit. Met de microfoontest hoor je meteen het verschil."
    >
      <Cards
        label="Ruisonderdrukking"
        items={NOISE_MODES.map((id) => ({ id, ...NOISE_TEXTS[id] }))}
        value={modes[quality]}
        onChoose={(id) => controller.update({ noiseSuppression: { ...modes, [quality]: id } })}
      />
    </Section>
  );
}

function Sensitivity() {
  const { controller } = useVoiceUi();
  const db = useVoice((s) => s.settings.sensitivityDb);
  const micOn = useVoice((s) => s.mic.state === 'on');
  const span = SENSITIVITY_MAX_DB - SENSITIVITY_MIN_DB;
  return (
    <div className="voice-sensitivity">
      <h4>Gevoeligheid</h4>
      <div className="voice-meter-wrap">
        <Meter
          kind="input"
          floorDb={SENSITIVITY_MIN_DB}
          ceilingDb={SENSITIVITY_MAX_DB}
          thresholdDb={db}
        />
        <span
          className="voice-meter-threshold"
          aria-hidden="true"
          style={{ left: `${((db - SENSITIVITY_MIN_DB) / span) * 100}%` }}
        />
      </div>
      <div className="voice-row">
        <input
          type="range"
          min={SENSITIVITY_MIN_DB}
          max={SENSITIVITY_MAX_DB}
          step={1}
          value={db}
          aria-label="Gevoeligheid"
          aria-valuetext={decibelText(db)}
          onChange={(e) => {
            const next = sensitivityFromSlider(Number(e.target.value));
            if (next !== null) controller.update({ sensitivityDb: next });
          }}
        />
        <output>{decibelText(db)}</output>
      </div>
      <p className="voice-description">
        {micOn
          ? 'Zodra de balk groen wordt, hoort de groep je. Gaat hij ook open van je toetsenbord, schuif dan naar rechts.'
          : 'Start de test hierboven om te zien waar je stem uitkomt. Links hoort de groep meer, rechts alleen als je echt praat.'}
      </p>
    </div>
  );
}

function useShortcutChange() {
  const { controller } = useVoiceUi();
  const shortcuts = useVoice((s) => s.settings.shortcuts);
  return (key: keyof VoiceShortcuts) => (text: string | null) => {
    const value = storableShortcut(text);
    if (value !== undefined) controller.update({ shortcuts: { ...shortcuts, [key]: value } });
  };
}

function Activation() {
  const { controller } = useVoiceUi();
  const activation = useVoice((s) => s.settings.activation);
  const key = useVoice((s) => s.settings.shortcuts.pushToTalk);
  const answer = useVoice((s) => s.shortcuts);
  const change = useShortcutChange();
  return (
    <Section title="Wanneer de groep je hoort">
      <Cards
        two
        label="Wanneer de groep je hoort"
        items={[
          {
            id: 'voice' as const,
            label: 'Stemactivatie',
            hint: 'Je microfoon gaat open zodra je praat.',
          },
          {
            id: 'ptt' as const,
            label: 'Push-to-talk',
            hint: 'Alleen zolang je een toets ingedrukt houdt.',
          },
        ]}
        value={activation}
        onChoose={(id) => controller.update({ activation: id })}
      />
      {activation === 'voice' ? (
        <Sensitivity />
      ) : (
        <div>
          <KeyCapture
            label="Push-to-talk-toets"
            value={key}
            registered={answer?.pushToTalk ?? null}
            onChange={change('pushToTalk')}
          />
          {key === null && (
            <p className="voice-warning">Zonder toets hoort niemand je. Kies er een.</p>
          )}
          <p className="voice-description">
            Zolang Jabberden draait, werkt een toets die je hier kiest niet meer in andere apps.
            Kies dus iets wat je nergens anders voor gebruikt, zoals F13 of een combinatie met Ctrl
            of Alt.
          </p>
        </div>
      )}
    </Section>
  );
}

function Shortcuts() {
  const { where } = useVoiceUi();
  const shortcuts = useVoice((s) => s.settings.shortcuts);
  const answer = useVoice((s) => s.shortcuts);
  const change = useShortcutChange();
  return (
    <Section
      title="Sneltoetsen"
      description={
        where.isHost
          ? 'Ze werken ook als Jabberden achter een ander venster zit; zolang Jabberden draait zijn ze van Jabberden alleen.'
          : 'In de browser werken sneltoetsen alleen zolang dit venster de focus heeft.'
      }
    >
      <KeyCapture
        label="Microfoon aan of uit"
        value={shortcuts.toggleMute}
        registered={answer?.toggleMute ?? null}
        onChange={change('toggleMute')}
      />
      <KeyCapture
        label="Geluid aan of uit"
        value={shortcuts.toggleDeafen}
        registered={answer?.toggleDeafen ?? null}
        onChange={change('toggleDeafen')}
      />
    </Section>
  );
}

/** The "Audio" section of the settings. */
export function VoiceSettings() {
  const { controller } = useVoiceUi();
  useEffect(() => {
    void controller.refreshDevices();
    // Leaving the panel ends the test and hear-yourself.
    return () => {
      controller.setTesting(false);
      controller.setMonitor(false);
    };
  }, [controller]);
  return (
    <div className="voice-settings">
      <Microphone />
      <Output />
      <Quality />
      <NoiseSuppression />
      <Activation />
      <Shortcuts />
      <EffectSettings />
    </div>
  );
}
