import type { User } from '@jabberden/contract';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type KeyboardEvent,
} from 'react';
import { useStore } from 'zustand';
import { meOf, useSession } from '../../core/session/index.ts';
import { connectionStore, usersStore } from '../../core/stores/index.ts';
import { Avatar } from '../../core/ui/Avatar.tsx';
import { Button } from '../../core/ui/Button.tsx';
import { CloseIcon, PlusIcon } from '../../core/ui/icons.tsx';
import { Tip } from '../../core/ui/Tip.tsx';
import { displayNameOf, typingLine, typingMarks, typingOffline } from '../channels/index.ts';
import { EmojiPicker } from '../emoji/EmojiPicker.tsx';
import { insertAtSelection } from '../emoji/insert.ts';
import { composerRequests } from '../seams.ts';
import {
  canSave,
  canSend,
  charsLeft,
  contentOf,
  newestEditable,
  overflowOf,
  overflowText,
} from './compose.ts';
import { useComposerDeps } from './deps.ts';
import {
  insertMention,
  matchMention,
  mentionCandidatesFor,
  moveHighlight,
  type MentionMatch,
} from './mentions.ts';
import { UploadChips } from './UploadChips.tsx';
import './composer.css';

// The input at the bottom of a channel's chat, with its strips, chips, notice,
// mention list and the line below it.

export const INPUT_MAX_SHARE = 0.4;

/** The input's height: its content plus 2 px, up to a share of the window. */
export function inputHeight(contentHeight: number, windowHeight: number): number {
  return Math.min(contentHeight + 2, Math.floor(windowHeight * INPUT_MAX_SHARE));
}

const inputLabel = (name: string) => `Bericht aan #${name}`;
const EDIT_LABEL = 'Bericht bewerken';
const NOBODY: readonly string[] = [];

function MentionList({
  id,
  members,
  highlight,
  onHighlight,
  onChoose,
}: {
  id: string;
  members: readonly User[];
  highlight: number;
  onHighlight: (index: number) => void;
  onChoose: (user: User) => void;
}) {
  return (
    <ul className="mention-list" role="listbox" id={id} aria-label="Leden">
      {members.map((user, i) => (
        <li
          key={user.id}
          id={`${id}-${i}`}
          role="option"
          aria-selected={i === highlight}
          className={i === highlight ? 'mention-row mention-row-active' : 'mention-row'}
          onMouseEnter={() => onHighlight(i)}
          // The caret stays in the input.
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onChoose(user)}
        >
          <Avatar name={user.displayName} url={user.avatarUrl} size={24} />
          <span className="mention-name">{user.displayName}</span>
          <span className="mention-username">@{user.username}</span>
        </li>
      ))}
    </ul>
  );
}

export function Composer({ channelId, channelName }: { channelId: string; channelName: string }) {
  const deps = useComposerDeps();
  const { drafts } = deps;
  useEffect(() => deps.install(), [deps]);

  const draft = useStore(drafts.store, () => drafts.draftOf(channelId));
  const users = useStore(usersStore, (s) => s.users);
  const me = useSession(meOf);
  const offline = useStore(connectionStore, typingOffline);
  const typers = useStore(typingMarks.store, (s) =>
    Object.hasOwn(s.typers, channelId) ? s.typers[channelId]! : NOBODY,
  );

  const input = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const [caret, setCaret] = useState(0);
  // A caret the next render puts in place, after a change the code made to the text.
  const pendingCaret = useRef<number | null>(null);
  const [caretSeq, setCaretSeq] = useState(0);
  const [savingIn, setSavingIn] = useState<string | null>(null);
  const saving = savingIn === channelId;
  const [highlight, setHighlight] = useState(-1);
  // Where a mention was closed with Escape; it stays closed until one starts elsewhere.
  const [dismissedAt, setDismissedAt] = useState<number | null>(null);
  const emojiButton = useRef<HTMLButtonElement>(null);
  const [emojiOpen, setEmojiOpen] = useState(false);
  const emojiSelection = useRef({ start: 0, end: 0 });

  const editing = draft.editing;
  const text = draft.text;

  const focusAt = useCallback((at: number | 'end' | null) => {
    const el = input.current;
    if (!el) return;
    el.focus();
    if (at === null) return;
    pendingCaret.current = at === 'end' ? Number.MAX_SAFE_INTEGER : at;
    setCaretSeq((n) => n + 1);
  }, []);

  // Puts a caret the code asked for, once the text it belongs to is on screen.
  useLayoutEffect(() => {
    const el = input.current;
    const at = pendingCaret.current;
    if (!el || at === null) return;
    pendingCaret.current = null;
    const pos = Math.min(at, el.value.length);
    el.setSelectionRange(pos, pos);
    setCaret(pos);
  }, [caretSeq, text]);

  // Another channel's draft: what was known of the caret and the mention belonged to the last one.
  const shownChannel = useRef(channelId);
  useLayoutEffect(() => {
    if (shownChannel.current === channelId) return;
    shownChannel.current = channelId;
    setCaret(0);
    setDismissedAt(null);
    setEmojiOpen(false);
  }, [channelId]);

  // Grows with the content, up to a share of the window.
  const grow = useCallback(() => {
    const el = input.current;
    if (!el) return;
    el.style.height = 'auto';
    const height = inputHeight(el.scrollHeight, window.innerHeight);
    el.style.height = `${height}px`;
    el.style.overflowY = el.scrollHeight + 2 > height ? 'auto' : 'hidden';
  }, []);
  useLayoutEffect(grow, [grow, text]);
  useEffect(() => {
    window.addEventListener('resize', grow);
    return () => window.removeEventListener('resize', grow);
  }, [grow]);

  useEffect(() => {
    const offs = [
      composerRequests.focus.on((id) => {
        if (id === channelId) focusAt(null);
      }),
      composerRequests.reply.on((id, replyTo) => {
        if (id !== channelId) return;
        drafts.setReply(channelId, replyTo);
        focusAt(null);
      }),
      composerRequests.edit.on((id, messageId, content) => {
        if (id !== channelId) return;
        drafts.startEdit(channelId, messageId, content);
        focusAt('end');
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [channelId, drafts, focusAt]);

  const match: MentionMatch | null = useMemo(() => matchMention(text, caret), [text, caret]);
  const candidates = useMemo(
    () => (match ? mentionCandidatesFor(Object.values(users), match.query) : []),
    [match, users],
  );
  const listOpen = match !== null && candidates.length > 0 && dismissedAt !== match.start;
  useEffect(() => setHighlight(-1), [match?.start, match?.query]);
  useEffect(() => {
    if (dismissedAt !== null && match?.start !== dismissedAt) setDismissedAt(null);
  }, [dismissedAt, match?.start]);

  const possible = editing
    ? canSave({ text, saving })
    : canSend({ text, files: draft.uploads.length, saving });

  function changeText(next: string): void {
    drafts.setText(channelId, next);
    if (next.trim() !== '' && !drafts.draftOf(channelId).editing) deps.typing.keystroke(channelId);
  }

  function send(): void {
    if (!canSend({ text, files: draft.uploads.length, saving })) return;
    const taken = drafts.take(channelId);
    deps.send({ channelId, ...taken });
    deps.typing.sent(channelId);
    focusAt(0);
    deps.sent(channelId);
  }

  async function save(): Promise<void> {
    if (!editing || !canSave({ text, saving })) return;
    const content = contentOf(text);
    const cached = deps.held(channelId).find((m) => m.id === editing.id);
    const stillThisEdit = () => drafts.draftOf(channelId).editing?.id === editing.id;
    if (cached && cached.content === content) {
      drafts.endEdit(channelId);
      focusAt('end');
      return;
    }
    setSavingIn(channelId);
    try {
      const message = await deps.saveEdit(editing.id, content);
      deps.applyEdit(message);
      if (stillThisEdit()) drafts.endEdit(channelId);
    } catch (error) {
      deps.toastError(error);
    } finally {
      setSavingIn((now) => (now === channelId ? null : now));
    }
    if (stillThisEdit()) return;
    focusAt('end');
  }

  function toggleEmoji(): void {
    const el = input.current;
    // The picker takes the focus: the selection it replaces is the one of this moment.
    if (!emojiOpen) {
      emojiSelection.current = el
        ? { start: el.selectionStart, end: el.selectionEnd }
        : { start: text.length, end: text.length };
    }
    setEmojiOpen(!emojiOpen);
  }

  function insertEmoji(emoji: string): void {
    setEmojiOpen(false);
    const next = insertAtSelection(drafts.draftOf(channelId).text, emojiSelection.current, emoji);
    changeText(next.text);
    focusAt(next.caret);
  }

  function choose(user: User): void {
    if (!match) return;
    const next = insertMention(text, caret, match, user.username);
    changeText(next.text);
    focusAt(next.caret);
  }

  function onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>): void {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (listOpen) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        setHighlight((h) => moveHighlight(h, candidates.length, e.key === 'ArrowDown' ? 1 : -1));
        return;
      }
      if ((e.key === 'Enter' || e.key === 'Tab') && !e.shiftKey) {
        e.preventDefault();
        choose(candidates[highlight >= 0 ? highlight : 0]!);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        setDismissedAt(match.start);
        return;
      }
    }
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      if (editing) void save();
      else send();
      return;
    }
    if (e.key === 'Escape') {
      if (editing) {
        e.preventDefault();
        drafts.endEdit(channelId);
        focusAt('end');
      } else if (draft.replyTo) {
        e.preventDefault();
        drafts.setReply(channelId, null);
      }
      return;
    }
    if (e.key === 'ArrowUp' && text === '' && !editing && draft.uploads.length === 0) {
      const actor = me ? { id: me.id, role: me.role } : null;
      const target = newestEditable(deps.held(channelId), actor);
      if (!target) return;
      e.preventDefault();
      drafts.startEdit(channelId, target.id, target.content);
      focusAt('end');
    }
  }

  function onPaste(e: ClipboardEvent<HTMLTextAreaElement>): void {
    const files = Array.from(e.clipboardData?.files ?? []);
    if (files.length === 0 || editing) return;
    e.preventDefault();
    drafts.attach(channelId, files);
  }

  const listId = `mentions-${channelId}`;
  const left = charsLeft(text);
  const over = overflowOf(text);
  const line = typingLine(typers, { meId: me?.id ?? null, users, offline });
  const replyName = draft.replyTo?.authorId
    ? displayNameOf(users, draft.replyTo.authorId)
    : displayNameOf(users, '');

  return (
    <div className="composer">
      {draft.notice && (
        <div className="composer-notice" role="status">
          <span>{draft.notice}</span>
          <button
            type="button"
            className="icon-btn composer-notice-close"
            aria-label="Melding sluiten"
            title="Melding sluiten"
            onClick={() => drafts.clearNotice(channelId)}
          >
            <CloseIcon size={14} />
          </button>
        </div>
      )}
      {editing ? (
        <div className="composer-strip">
          <span className="composer-strip-text">
            Je bewerkt een bericht.{' '}
            <span className="composer-strip-hint">Enter bewaart, Esc laat het zo.</span>
          </span>
          <button
            type="button"
            className="btn btn-small btn-secondary"
            onClick={() => {
              drafts.endEdit(channelId);
              focusAt('end');
            }}
          >
            Bewerken stoppen
          </button>
        </div>
      ) : (
        draft.replyTo && (
          <div className="composer-strip">
            <span className="composer-strip-text">
              Antwoord aan {replyName}
              {draft.replyTo.excerpt !== '' && (
                <span className="composer-strip-hint"> · {draft.replyTo.excerpt}</span>
              )}
            </span>
            <button
              type="button"
              className="icon-btn"
              aria-label="Antwoord annuleren"
              title="Antwoord annuleren"
              onClick={() => {
                drafts.setReply(channelId, null);
                focusAt(null);
              }}
            >
              <CloseIcon size={14} />
            </button>
          </div>
        )
      )}
      {!editing && (
        <UploadChips
          uploads={draft.uploads}
          onRemove={(id) => drafts.removeUpload(channelId, id)}
        />
      )}
      <div className="composer-box">
        {listOpen && (
          <MentionList
            id={listId}
            members={candidates}
            highlight={highlight}
            onHighlight={setHighlight}
            onChoose={choose}
          />
        )}
        {!editing && (
          <>
            <Tip text="Bestanden toevoegen">
              <button
                type="button"
                className="icon-btn"
                aria-label="Bestanden toevoegen"
                onClick={() => picker.current?.click()}
              >
                <PlusIcon />
              </button>
            </Tip>
            <input
              ref={picker}
              type="file"
              multiple
              hidden
              tabIndex={-1}
              aria-hidden="true"
              onChange={(e) => {
                const files = Array.from(e.currentTarget.files ?? []);
                e.currentTarget.value = '';
                drafts.attach(channelId, files);
                focusAt(null);
              }}
            />
          </>
        )}
        <textarea
          ref={input}
          className="composer-input"
          rows={1}
          value={text}
          placeholder={editing ? EDIT_LABEL : 'Schrijf een bericht…'}
          aria-label={editing ? EDIT_LABEL : inputLabel(channelName)}
          aria-autocomplete="list"
          aria-controls={listOpen ? listId : undefined}
          aria-activedescendant={listOpen && highlight >= 0 ? `${listId}-${highlight}` : undefined}
          onChange={(e) => {
            changeText(e.currentTarget.value);
            setCaret(e.currentTarget.selectionStart);
          }}
          onSelect={(e) => setCaret(e.currentTarget.selectionStart)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <Tip text="Emoji invoegen">
          <button
            ref={emojiButton}
            type="button"
            className="icon-btn"
            aria-label="Emoji invoegen"
            aria-haspopup="dialog"
            aria-expanded={emojiOpen}
            onClick={toggleEmoji}
          >
            <SmileIcon />
          </button>
        </Tip>
        {emojiOpen && (
          <EmojiPicker
            mode="composer"
            anchor={emojiButton}
            onClose={() => setEmojiOpen(false)}
            onPick={insertEmoji}
          />
        )}
        <Button
          className="btn btn-primary btn-small composer-send"
          disabled={!possible}
          busy={saving}
          onClick={() => (editing ? void save() : send())}
        >
          {editing ? 'Bewaren' : 'Versturen'}
        </Button>
      </div>
      <div className="composer-below">
        {/* Who types is announced; the outage is not, the connection banner says it once. */}
        <span className="composer-typing">
          {offline && line}
          <span aria-live="polite">{offline ? '' : line}</span>
        </span>
        {over > 0 ? (
          <span className="composer-count composer-count-over">{overflowText(over)}</span>
        ) : (
          left !== null && (
            <span className="composer-count">
              <span aria-hidden="true">{left}</span>
              <span className="visually-hidden">Nog {left} tekens</span>
            </span>
          )
        )}
      </div>
    </div>
  );
}

function SmileIcon() {
  return (
    <svg
      width={18}
      height={18}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      aria-hidden="true"
      focusable="false"
    >
      <circle cx="12" cy="12" r="9" />
      <path d="M8.5 14.5a4.5 4.5 0 0 0 7 0M9 9.5h.01M15 9.5h.01" />
    </svg>
  );
}
