import { useStore } from 'zustand';
import { dialogStore } from '../stores/dialogs.ts';
import { SmallDialog } from '../ui/dialogs.tsx';

/** The new-channel dialog, opened from the brand menu and the empty home; its form belongs to the channels. */
export function NewChannelDialog() {
  const open = useStore(dialogStore, (s) => s.newChannel);
  return (
    <SmallDialog
      open={open}
      onClose={() => dialogStore.setState({ newChannel: false })}
      title="Kanaal maken"
      description="Hier komt het formulier voor de naam en het onderwerp van het nieuwe kanaal."
    />
  );
}
