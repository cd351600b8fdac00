import { api, ApiError, failureText } from '../../core/api/index.ts';
import { history, type HistoryStore } from '../history/index.ts';
import { createOutbox, type Outbox } from './sending.ts';
import { createUploadQueue, type UploadHandle, type UploadQueue } from './uploads.ts';

// The page's upload queue and outbox, on the page's API client and history.

const OFFLINE_CODES: ReadonlySet<string> = new Set(['network', 'timeout', 'unavailable']);

/** A failure that a working connection would likely not have had. */
export const isOfflineFailure = (error: unknown): boolean =>
  error instanceof ApiError && OFFLINE_CODES.has(error.code);

export const uploadQueue: UploadQueue = createUploadQueue({
  upload: (file, onProgress, signal) =>
    api('files.upload', { files: { file } }, { signal, onUploadProgress: onProgress }),
  errorText: failureText,
});

// The page's history holds the composer's upload handles in its pending sends.
const pageHistory = history as unknown as HistoryStore<UploadHandle>;

export const outbox: Outbox = createOutbox({
  history: pageHistory,
  create: (channelId, body) => api('messages.create', { params: { id: channelId }, body }),
  errorText: failureText,
  isOffline: isOfflineFailure,
});

/** "Opnieuw proberen" of a failed pending send. */
export function retrySend(nonce: string): void {
  void outbox.retry(nonce);
}

/** "Weggooien" of a pending send: its uploads stop and its row goes. */
export function discardSend(nonce: string): void {
  outbox.discard(nonce);
}
