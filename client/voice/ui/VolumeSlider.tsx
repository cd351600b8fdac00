import { useVoice, useVoiceUi } from './context.tsx';
import { percentText, SLIDER_MAX, SLIDER_STEP, sliderValue, volumeFromSlider } from './strip.ts';

/** One member's volume, 0 to 200 %, local to this client. */
export function VolumeSlider({
  userId,
  label,
  reset = 'always',
  inputRef,
}: {
  userId: string;
  label: string;
  /** `always`: the reset button is shown but disabled at 100 %; `changed`: shown only when not at 100 %. */
  reset?: 'always' | 'changed';
  inputRef?: (el: HTMLInputElement | null) => void;
}) {
  const { controller } = useVoiceUi();
  const volume = useVoice((s) => (Object.hasOwn(s.volumes, userId) ? s.volumes[userId]! : 1));
  const value = sliderValue(volume);
  const atDefault = value === 100;
  return (
    <div className="voice-volume">
      <input
        ref={inputRef}
        type="range"
        min={0}
        max={SLIDER_MAX}
        step={SLIDER_STEP}
        value={value}
        aria-label={label}
        aria-valuetext={percentText(value)}
        onChange={(e) => controller.setVolume(userId, volumeFromSlider(Number(e.target.value)))}
      />
      <output className="voice-volume-value">{percentText(value)}</output>
      {(reset === 'always' || !atDefault) && (
        <button
          type="button"
          className="btn btn-ghost btn-small"
          disabled={atDefault}
          onClick={() => controller.setVolume(userId, 1)}
        >
          Terug naar 100 %
        </button>
      )}
    </div>
  );
}
