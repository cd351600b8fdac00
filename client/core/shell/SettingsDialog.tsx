import * as Dialog from '@radix-ui/react-dialog';
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { lazyScreen } from '../modules/lazyScreen.tsx';
import { uiStore } from '../stores/ui.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { useDialogFocus } from '../ui/focus.ts';
import { CloseIcon } from '../ui/icons.tsx';
import { Placeholder } from '../ui/Placeholder.tsx';

const SettingsBody = lazyScreen<object>(
  () => import('./SettingsBody.tsx').then((m) => ({ default: m.SettingsBody })),
  <Placeholder label="Instellingen laden" bars={6} style={{ padding: 32 }} />,
);

/** The settings: a full-size dialog, open while `settingsOpen` is true. */
export function SettingsDialog() {
  const open = useStore(uiStore, (s) => s.settingsOpen);
  const focus = useDialogFocus();
  // Open settings belong to this signed-in frame: the next sign-in starts without them.
  useEffect(() => () => uiStore.getState().closeSettings(), []);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (next ? uiStore.getState().openSettings() : uiStore.getState().closeSettings())}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog dialog-full" aria-describedby={undefined} {...focus}>
          <div className="dialog-head dialog-head-full">
            <Dialog.Title className="dialog-title">Instellingen</Dialog.Title>
            <Dialog.Close className="icon-btn" aria-label="Sluiten">
              <CloseIcon size={18} />
            </Dialog.Close>
          </div>
          <CrashBoundary name="De instellingen" size="lg">
            <SettingsBody />
          </CrashBoundary>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
