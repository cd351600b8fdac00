import { parseAccelerator, type Accelerator, type Modifier } from './accelerator.ts';
import type { ShortcutSettings, ShortcutStatus } from './shortcuts.ts';

interface ShortcutSink {
  pushToTalk(pressed: boolean): void;
  toggleMute(): void;
  toggleDeafen(): void;
}

interface KeyTarget {
  addEventListener(type: 'keydown' | 'keyup', listener: (e: KeyboardEvent) => void): void;
  addEventListener(type: 'blur', listener: () => void): void;
}

/**
 * Browser mode has no global shortcuts: the same three actions listen to the
 * keyboard inside the page, and only while it has the focus.
 */
export function createKeyboardFallback(target: KeyTarget, sink: ShortcutSink) {
  let bindings: { pushToTalk: Accelerator | null; toggleMute: Accelerator | null; toggleDeafen: Accelerator | null } = {
    pushToTalk: null,
    toggleMute: null,
    toggleDeafen: null,
  };
  let held = false;
  let listening = false;

  const release = () => {
    if (!held) return;
    held = false;
    sink.pushToTalk(false);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.repeat) return;
    if (matches(bindings.pushToTalk, e)) {
      held = true;
      sink.pushToTalk(true);
    } else if (matches(bindings.toggleMute, e)) {
      sink.toggleMute();
    } else if (matches(bindings.toggleDeafen, e)) {
      sink.toggleDeafen();
    }
  };

  const onKeyUp = (e: KeyboardEvent) => {
    if (held && bindings.pushToTalk && e.code === bindings.pushToTalk.key) release();
  };

  return {
    set(settings: ShortcutSettings): ShortcutStatus {
      release();
      const parse = (text: string | null) => (text === null ? null : parseAccelerator(text));
      bindings = {
        pushToTalk: parse(settings.pushToTalk),
        toggleMute: parse(settings.toggleMute),
        toggleDeafen: parse(settings.toggleDeafen),
      };
      if (!listening) {
        listening = true;
        target.addEventListener('keydown', onKeyDown);
        target.addEventListener('keyup', onKeyUp);
        target.addEventListener('blur', release);
      }
      return {
        pushToTalk: bindings.pushToTalk !== null,
        toggleMute: bindings.toggleMute !== null,
        toggleDeafen: bindings.toggleDeafen !== null,
      };
    },
  };
}

function matches(binding: Accelerator | null, e: KeyboardEvent): boolean {
  if (!binding || e.code !== binding.key) return false;
  const pressed: Record<Modifier, boolean> = { Ctrl: e.ctrlKey, Alt: e.altKey, Shift: e.shiftKey, Super: e.metaKey };
  return (Object.keys(pressed) as Modifier[]).every((m) => pressed[m] === binding.modifiers.has(m));
}
