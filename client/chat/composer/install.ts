import { sessionStore, meOf } from '../../core/session/index.ts';
import { readLocal, removeLocal, writeLocal } from '../../core/storage/local.ts';
import { registerCoreStore } from '../../core/stores/index.ts';
import { createDrafts, type Drafts } from './drafts.ts';
import { outbox, uploadQueue } from './outbox.ts';

// The page's drafts, and the composer's part in ready snapshots and sign-out.

export const drafts: Drafts = createDrafts({
  upload: (file) => uploadQueue.add(file),
  storage: { read: readLocal, write: writeLocal, remove: removeLocal },
});

let installed = false;

/** Links the outbox and the drafts to ready snapshots, the account and sign-out; once only. */
export function installComposer(): void {
  if (installed) return;
  installed = true;
  registerCoreStore({
    name: 'chat.composer',
    // After the history's own ready (registered before this): what failed offline goes again.
    applyReady: () => void outbox.resendOffline(),
    reset: () => {
      drafts.reset();
      uploadQueue.abortAll();
    },
  });
  const follow = () => {
    const me = meOf(sessionStore.getState());
    if (me) drafts.useAccount(me.id);
  };
  follow();
  sessionStore.subscribe(follow);
  globalThis.addEventListener?.('pagehide', () => drafts.flush());
}
