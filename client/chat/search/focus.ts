import { composerRequests } from '../seams.ts';

/** Asks the composer for focus once the chat beneath the panel is no longer inert. */
export const focusComposer = (channelId: string): void =>
  void setTimeout(() => composerRequests.focus.emit(channelId), 0);
