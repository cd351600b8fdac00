// The composer of a channel's chat: drafts, mentions, uploads, sending, edits and replies.
export { Composer } from './Composer.tsx';
export { ChatDropZone } from './ChatDropZone.tsx';
export { UploadChips } from './UploadChips.tsx';
export { discardSend, retrySend } from './outbox.ts';
export { installComposer } from './install.ts';
export { formatSize } from './size.ts';
export type { UploadHandle, UploadState, UploadView } from './uploads.ts';
