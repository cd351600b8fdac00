import { createStore } from 'zustand/vanilla';

// Which dialog of the signed-in screens is asked for: the new-channel dialog or the
// reset-link dialog. Kept apart from the dialogs themselves so that a deep link can
// open one before the signed-in screens have loaded.

export const dialogStore = createStore<{ newChannel: boolean; resetToken: string | null }>(() => ({
  newChannel: false,
  resetToken: null,
}));

export const openNewChannelDialog = () => dialogStore.setState({ newChannel: true });
export const openResetLinkDialog = (token: string) => dialogStore.setState({ resetToken: token });
