import { limits } from '@jabberden/contract';
import { describe, expect, it, vi } from 'vitest';
import { createDrafts, DRAFT_WRITE_DELAY_MS, draftKey, EMPTY_DRAFT } from './drafts.ts';
import type { UploadHandle } from './uploads.ts';

// Hand-run timers and a storage map stand in for the page's.
function setup(initial: Record<string, string> = {}) {
  const saved = new Map(Object.entries(initial));
  const storage = {
    read: (k: string) => saved.get(k) ?? null,
    write: vi.fn((k: string, v: string) => void saved.set(k, v)),
    remove: vi.fn((k: string) => void saved.delete(k)),
  };
  let due: (() => void) | null = null;
  const timers = {
    set: (run: () => void, ms: number) => {
      expect(ms).toBe(DRAFT_WRITE_DELAY_MS);
      due = run;
      return run;
    },
    clear: (h: unknown) => {
      if (due === h) due = null;
    },
  };
  const tick = () => {
    const run = due;
    due = null;
    run?.();
  };
  const upload = vi.fn(
    (file: File) => ({ id: file.name, file, abort: vi.fn() }) as unknown as UploadHandle,
  );
  const drafts = createDrafts({ upload, storage, timers });
  const kept = (account = 'u1') => {
    const raw = saved.get(draftKey(account));
    return raw === undefined ? undefined : JSON.parse(raw);
  };
  return { drafts, storage, tick, upload, kept, saved };
}

const reply = { id: 'm1', authorId: 'u2', excerpt: 'vraag', deleted: false };
const files = (n: number) => Array.from({ length: n }, (_, i) => new File(['x'], `f${i}`));

describe('a draft per channel', () => {
  it('keeps each channel apart and empties only what a send takes', () => {
    const { drafts } = setup();
    drafts.setText('c1', '  hallo  ');
    drafts.setReply('c1', reply);
    drafts.attach('c1', files(2));
    drafts.setText('c2', 'elders');
    expect(drafts.take('c1')).toMatchObject({ content: 'hallo', replyTo: reply });
    expect(drafts.draftOf('c1')).toBe(EMPTY_DRAFT);
    expect(drafts.draftOf('c2').text).toBe('elders');
  });

  it('attaches what fits, starts those uploads and keeps the notice until the text changes', () => {
    const { drafts, upload } = setup();
    drafts.attach('c1', files(limits.attachmentsPerMessage + 2));
    expect(upload).toHaveBeenCalledTimes(limits.attachmentsPerMessage);
    expect(drafts.draftOf('c1').notice).toMatch(/2 bestanden zijn niet toegevoegd/);
    drafts.setText('c1', 'a');
    expect(drafts.draftOf('c1').notice).toBeNull();
  });

  it('aborts a removed upload and drops it from the draft', () => {
    const { drafts } = setup();
    drafts.attach('c1', files(2));
    const [first] = drafts.draftOf('c1').uploads;
    drafts.removeUpload('c1', first!.id);
    expect(first!.abort).toHaveBeenCalled();
    expect(drafts.draftOf('c1').uploads.map((u) => u.id)).toEqual(['f1']);
  });

  it('an edit takes the text over and gives the earlier text back when it ends; a second edit keeps the first saved text', () => {
    const { drafts } = setup();
    drafts.setText('c1', 'half af');
    drafts.startEdit('c1', 'm1', 'oud bericht');
    drafts.startEdit('c1', 'm2', 'ander bericht');
    expect(drafts.draftOf('c1')).toMatchObject({
      text: 'ander bericht',
      editing: { id: 'm2', saved: 'half af' },
    });
    drafts.endEdit('c1');
    expect(drafts.draftOf('c1')).toMatchObject({ text: 'half af', editing: null });
  });

  it('stops every upload and forgets everything at sign-out', () => {
    const { drafts } = setup();
    drafts.attach('c1', files(1));
    const [u] = drafts.draftOf('c1').uploads;
    drafts.reset();
    expect(u!.abort).toHaveBeenCalled();
    expect(drafts.store.getState().drafts).toEqual({});
  });
});

describe('kept drafts', () => {
  it('writes text and reply per account a moment after the last change, and removes the key when emptied', () => {
    const { drafts, storage, tick, kept } = setup();
    drafts.useAccount('u1');
    drafts.setText('c1', 'h');
    drafts.setText('c1', 'ho');
    drafts.setReply('c1', reply);
    expect(storage.write).not.toHaveBeenCalled();
    tick();
    expect(storage.write).toHaveBeenCalledTimes(1);
    expect(kept()).toEqual({ c1: { text: 'ho', replyTo: reply } });

    drafts.take('c1');
    tick();
    expect(kept()).toBeUndefined();
    expect(storage.remove).toHaveBeenCalledWith(draftKey('u1'));
  });

  it('keeps the text from before an edit, not the edit', () => {
    const { drafts, tick, kept } = setup();
    drafts.useAccount('u1');
    drafts.setText('c1', 'mijn zin');
    drafts.startEdit('c1', 'm1', 'bewerkt');
    drafts.setText('c1', 'bewerkt meer');
    tick();
    expect(kept()).toEqual({ c1: { text: 'mijn zin', replyTo: null } });
  });

  it("brings an account's drafts back after a restart, not another account's", () => {
    const first = setup();
    first.drafts.useAccount('u1');
    first.drafts.setText('c1', 'nog niet af');
    first.tick();
    const again = setup(Object.fromEntries(first.saved));
    again.drafts.useAccount('u2');
    expect(again.drafts.draftOf('c1').text).toBe('');
    const third = setup(Object.fromEntries(first.saved));
    third.drafts.useAccount('u1');
    expect(third.drafts.draftOf('c1').text).toBe('nog niet af');
  });

  it('does not overwrite what was typed before the account was known, and keeps that too', () => {
    const { drafts, tick, kept } = setup({
      [draftKey('u1')]: JSON.stringify({
        c1: { text: 'oud', replyTo: null },
        c2: { text: 'ook', replyTo: null },
      }),
    });
    drafts.setText('c1', 'nieuw');
    drafts.useAccount('u1');
    expect(drafts.draftOf('c1').text).toBe('nieuw');
    expect(drafts.draftOf('c2').text).toBe('ook');
    tick();
    expect(kept()).toEqual({
      c1: { text: 'nieuw', replyTo: null },
      c2: { text: 'ook', replyTo: null },
    });
  });

  it.each([['not json'], [JSON.stringify({ c1: { text: 5 } })], [JSON.stringify([1, 2])]])(
    'ignores an unreadable kept value: %s',
    (raw) => {
      const { drafts } = setup({ [draftKey('u1')]: raw });
      drafts.useAccount('u1');
      expect(drafts.store.getState().drafts).toEqual({});
    },
  );

  it('drops a kept reply that is not a valid reply, keeping the text', () => {
    const { drafts } = setup({
      [draftKey('u1')]: JSON.stringify({ c1: { text: 'tekst', replyTo: { id: 5 } } }),
    });
    drafts.useAccount('u1');
    expect(drafts.draftOf('c1')).toMatchObject({ text: 'tekst', replyTo: null });
  });

  it("removes the account's kept drafts at sign-out, with no write left to bring them back", () => {
    const { drafts, tick, kept, storage } = setup();
    drafts.useAccount('u1');
    drafts.setText('c1', 'geheim');
    tick();
    drafts.setText('c1', 'geheimer');
    drafts.reset();
    tick();
    expect(kept()).toBeUndefined();
    expect(storage.write).toHaveBeenCalledTimes(1);
  });
});
