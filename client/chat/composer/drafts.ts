import { ReplyPreview } from '@jabberden/contract';
import { z } from 'zod';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { setOwn } from '../../core/stores/maps.ts';
import { attachRule } from './attach.ts';
import { contentOf } from './compose.ts';
import type { UploadHandle } from './uploads.ts';

// One draft per channel for as long as the member is signed in. Its text and
// reply also go to local storage (per account, a moment after the last change),
// so a half-written message survives a reload or a restart; files and edits
// live in memory only.

export interface Editing {
  readonly id: string;
  /** The text the composer held before the edit began. */
  readonly saved: string;
}

export interface Draft {
  readonly text: string;
  readonly replyTo: ReplyPreview | null;
  readonly uploads: readonly UploadHandle[];
  readonly notice: string | null;
  readonly editing: Editing | null;
}

export const EMPTY_DRAFT: Draft = Object.freeze({
  text: '',
  replyTo: null,
  uploads: [],
  notice: null,
  editing: null,
});

export interface DraftsState {
  readonly drafts: Readonly<Record<string, Draft>>;
}

export interface DraftStorage {
  read(key: string): string | null;
  write(key: string, value: string): void;
  remove(key: string): void;
}

export interface DraftTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface DraftsDeps {
  /** Starts an upload for an admitted file. */
  upload(file: File): UploadHandle;
  storage?: DraftStorage;
  timers?: DraftTimers;
}

export const DRAFT_KEY_PREFIX = 'jabberden.draft.';
export const DRAFT_WRITE_DELAY_MS = 300;
export const draftKey = (accountId: string): string => DRAFT_KEY_PREFIX + accountId;

// What is kept of each channel's draft; anything else read back is dropped.
const Stored = z.record(
  z.string(),
  z.object({ text: z.string(), replyTo: ReplyPreview.nullable().catch(null) }),
);

/** What a send takes out of the draft. */
export interface Taken {
  content: string;
  replyTo: ReplyPreview | null;
  uploads: readonly UploadHandle[];
}

const browserTimers: DraftTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createDrafts(deps: DraftsDeps) {
  const timers = deps.timers ?? browserTimers;
  const store: StoreApi<DraftsState> = createStore<DraftsState>(() => ({ drafts: {} }));
  let account: string | null = null;
  let writeTimer: unknown = null;

  const draftOf = (channelId: string): Draft =>
    Object.hasOwn(store.getState().drafts, channelId)
      ? store.getState().drafts[channelId]!
      : EMPTY_DRAFT;

  /** The text to keep: during an edit, the text from before it. */
  const keptText = (d: Draft): string => (d.editing ? d.editing.saved : d.text);

  function write(): void {
    writeTimer = null;
    if (!deps.storage || account === null) return;
    const kept: Record<string, { text: string; replyTo: ReplyPreview | null }> = {};
    for (const [channelId, d] of Object.entries(store.getState().drafts)) {
      const text = keptText(d);
      if (text === '' && d.replyTo === null) continue;
      setOwn(kept, channelId, { text, replyTo: d.replyTo });
    }
    const key = draftKey(account);
    if (Object.keys(kept).length === 0) deps.storage.remove(key);
    else deps.storage.write(key, JSON.stringify(kept));
  }

  function scheduleWrite(): void {
    if (!deps.storage || account === null) return;
    if (writeTimer !== null) timers.clear(writeTimer);
    writeTimer = timers.set(write, DRAFT_WRITE_DELAY_MS);
  }

  function patch(channelId: string, change: Partial<Draft>): void {
    const before = draftOf(channelId);
    const next: Draft = { ...before, ...change };
    const drafts = { ...store.getState().drafts };
    const empty =
      next.text === '' &&
      next.replyTo === null &&
      next.uploads.length === 0 &&
      next.notice === null &&
      next.editing === null;
    if (empty) delete drafts[channelId];
    else setOwn(drafts, channelId, next);
    store.setState({ drafts });
    if (keptText(before) !== keptText(next) || before.replyTo !== next.replyTo) scheduleWrite();
  }

  return {
    store,
    draftOf,

    /** Every change of the text clears the notice. */
    setText(channelId: string, text: string): void {
      patch(channelId, { text, notice: null });
    },
    setReply(channelId: string, replyTo: ReplyPreview | null): void {
      patch(channelId, { replyTo });
    },
    clearNotice(channelId: string): void {
      patch(channelId, { notice: null });
    },

    /** Admits what fits, starts those uploads and says what was left out. */
    attach(channelId: string, files: readonly File[]): void {
      if (files.length === 0) return;
      const draft = draftOf(channelId);
      const { admitted, notice } = attachRule(draft.uploads.length, files);
      const added = admitted.map((f) => deps.upload(f));
      patch(channelId, { uploads: [...draft.uploads, ...added], notice });
    },
    /** The upload stops without a failure and leaves the draft. */
    removeUpload(channelId: string, uploadId: string): void {
      const draft = draftOf(channelId);
      const gone = draft.uploads.find((u) => u.id === uploadId);
      if (!gone) return;
      gone.abort();
      patch(channelId, { uploads: draft.uploads.filter((u) => u !== gone) });
    },

    /** A send takes the text, reply and files; an edit in progress stays. */
    take(channelId: string): Taken {
      const draft = draftOf(channelId);
      patch(channelId, { text: '', replyTo: null, uploads: [], notice: null });
      return { content: contentOf(draft.text), replyTo: draft.replyTo, uploads: draft.uploads };
    },

    /** The text becomes the message's; what was there before comes back when the edit ends. */
    startEdit(channelId: string, messageId: string, content: string): void {
      const draft = draftOf(channelId);
      const saved = draft.editing ? draft.editing.saved : draft.text;
      patch(channelId, { editing: { id: messageId, saved }, text: content, notice: null });
    },
    endEdit(channelId: string): void {
      const draft = draftOf(channelId);
      if (!draft.editing) return;
      patch(channelId, { text: draft.editing.saved, editing: null });
    },

    /** The signed-in account is known: its kept drafts come back where nothing is typed yet. */
    useAccount(accountId: string): void {
      if (account === accountId) return;
      account = accountId;
      if (!deps.storage) return;
      let kept: z.output<typeof Stored> = {};
      try {
        const raw = deps.storage.read(draftKey(accountId));
        const parsed = raw === null ? null : Stored.safeParse(JSON.parse(raw));
        if (parsed?.success) kept = parsed.data;
      } catch {
        // unreadable: nothing to bring back
      }
      for (const [channelId, d] of Object.entries(kept)) {
        const now = draftOf(channelId);
        if (now.text !== '' || now.replyTo !== null || now.editing) continue;
        patch(channelId, { text: d.text, replyTo: d.replyTo });
      }
      // Whatever was typed before the account was known goes to its key as well.
      scheduleWrite();
    },

    /** Writes a pending change now (the page is going away). */
    flush(): void {
      if (writeTimer === null) return;
      timers.clear(writeTimer);
      write();
    },

    /** Sign-out: every draft goes, in memory and kept; uploads stop. */
    reset(): void {
      for (const d of Object.values(store.getState().drafts)) d.uploads.forEach((u) => u.abort());
      if (writeTimer !== null) timers.clear(writeTimer);
      writeTimer = null;
      if (deps.storage && account !== null) deps.storage.remove(draftKey(account));
      account = null;
      store.setState({ drafts: {} }, true);
    },
  };
}

export type Drafts = ReturnType<typeof createDrafts>;
