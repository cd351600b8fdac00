import { createStore } from 'zustand/vanilla';

// The board each channel's section shows, for as long as the client runs.

export const activeBoards = createStore<{ byChannel: Readonly<Record<string, string>> }>(() => ({
  byChannel: {},
}));

export function chooseBoard(channelId: string, boardId: string): void {
  activeBoards.setState((s) => ({ byChannel: { ...s.byChannel, [channelId]: boardId } }));
}
