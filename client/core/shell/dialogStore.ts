import { createStore } from 'zustand/vanilla';

// Which shell dialog is asked for. Kept apart from the dialogs themselves so the
// phase switch can open one without loading the signed-in screens.

export const dialogStore = createStore<{ newChannel: boolean; resetToken: string | null }>(() => ({
  newChannel: false,
  resetToken: null,
}));

export const openNewChannelDialog = () => dialogStore.setState({ newChannel: true });
export const openResetLinkDialog = (token: string) => dialogStore.setState({ resetToken: token });
