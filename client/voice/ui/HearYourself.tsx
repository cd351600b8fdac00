import * as Switch from '@radix-ui/react-switch';
import { useId } from 'react';
import { useVoice, useVoiceUi } from './context.tsx';

/** "Hoor jezelf": the member's own voice, effect included, on the monitor bus. */
export function HearYourself() {
  const { controller } = useVoiceUi();
  const testing = useVoice((s) => s.testing);
  const monitor = useVoice((s) => s.monitor);
  const id = useId();
  return (
    <div className="voice-hear">
      <div className="voice-row">
        <label htmlFor={id}>Hoor jezelf</label>
        <Switch.Root
          id={id}
          className="voice-switch"
          checked={monitor || testing}
          disabled={testing}
          aria-describedby={`${id}-d`}
          onCheckedChange={(on) => controller.setMonitor(on)}
        >
          <Switch.Thumb className="voice-switch-thumb" />
        </Switch.Root>
      </div>
      <p id={`${id}-d`} className="voice-description">
        {testing
          ? 'Dit staat automatisch aan tijdens de microfoontest.'
          : 'Je hoort ook je stemeffect. Als je microfoon uitstaat, hoor alleen jij het.'}
      </p>
      <p className="voice-warning">
        Alleen met een koptelefoon: via je speakers vangt je microfoon zichzelf op en gaat het
        rondzingen.
      </p>
    </div>
  );
}
