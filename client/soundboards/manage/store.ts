import type { Sound } from '@jabberden/contract';
import { createStore } from 'zustand/vanilla';
import type { SoundboardManagement } from '../env.ts';

// What the section asked the management screens to open. The screens are drawn by
// the section's host and load the first time one is asked for.

export interface DialogStart {
  boardId: string | null;
  add?: { file: File | null };
  edit?: { soundId: string };
}

export type ManageRequest =
  | { kind: 'dialog'; start: DialogStart }
  | { kind: 'newBoard' }
  | { kind: 'deleteSound'; sound: Sound };

export const manageRequests = createStore<{ open: ManageRequest | null; serial: number }>(() => ({
  open: null,
  serial: 0,
}));

function ask(open: ManageRequest): void {
  manageRequests.setState((s) => ({ open, serial: s.serial + 1 }));
}

export function closeRequest(): void {
  manageRequests.setState({ open: null });
}

/** The section's management seam: every ask opens one screen, in place of any other. */
export const management: SoundboardManagement = {
  manage: (_channelId, boardId) => ask({ kind: 'dialog', start: { boardId } }),
  makeBoard: () => ask({ kind: 'newBoard' }),
  addSound: (boardId, file) =>
    ask({ kind: 'dialog', start: { boardId, add: { file: file ?? null } } }),
  editSound: (sound) =>
    ask({ kind: 'dialog', start: { boardId: sound.soundboardId, edit: { soundId: sound.id } } }),
  deleteSound: (sound) => ask({ kind: 'deleteSound', sound }),
};
