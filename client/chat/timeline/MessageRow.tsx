import * as ContextMenu from '@radix-ui/react-context-menu';
import { excerpt, EXCERPT_REPLY, type Actor, type Message, type User } from '@jabberden/contract';
import { memo, useEffect, useRef, useState, type ReactNode } from 'react';
import { failureText } from '../../core/api/index.ts';
import { Avatar } from '../../core/ui/Avatar.tsx';
import { Button } from '../../core/ui/Button.tsx';
import { ConfirmDialog } from '../../core/ui/dialogs.tsx';
import { useMenuFollowUp } from '../../core/ui/focus.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import { displayNameOf, FORMER_MEMBER } from '../../core/members/names.ts';
import { MessageMarkup } from '../markup/MessageMarkup.tsx';
import { canAddReaction, ReactionBar, ReactionPickerButton, useReactions } from '../reactions/index.ts';
import { composerRequests } from '../seams.ts';
import { Attachments } from './Attachments.tsx';
import { useTimelineDeps } from './deps.ts';
import { clockTime, dayLabel, fullTime, replyLine, systemLine, type TextPart } from './format.ts';
import { LinkCards } from './LinkCards.tsx';
import { deleteText, DELETE_TITLE, mentionsMember, rowActions } from './media.ts';
import type { Row } from './rows.ts';

// One row of the timeline: its day separator and unread divider, then a system entry or a
// message with its reply line, content, files, link cards and actions.

export interface RowContext {
  channelId: string;
  meId: string | null;
  actor: Actor | null;
  users: Readonly<Record<string, User>>;
  /** Known users by username, for mentions (disabled accounts too). */
  byUsername: ReadonlyMap<string, User>;
  /** The row lit up after a jump. */
  highlighted: string | null;
  now: number;
  onJump(messageId: string): void;
}

export const DELETED_TEXT = 'Dit bericht is verwijderd.';

export const MessageRow = memo(function MessageRow({ row, ctx }: { row: Row; ctx: RowContext }) {
  const { message } = row;
  return (
    <div className="tl-row-wrap" data-row={row.key}>
      {row.daySeparator ? (
        <DaySeparator at={message.createdAt} now={ctx.now} divider={row.divider} />
      ) : row.divider ? (
        <div className="tl-divider" role="separator">
          <NewMark />
        </div>
      ) : null}
      {message.kind === 'system' ? (
        <SystemEntry message={message} ctx={ctx} highlighted={ctx.highlighted === row.key} />
      ) : (
        <UserMessage row={row} ctx={ctx} />
      )}
    </div>
  );
});

function NewMark() {
  return (
    <span className="tl-new">
      Nieuw<span className="visually-hidden"> vanaf hier</span>
    </span>
  );
}

function DaySeparator({ at, now, divider }: { at: number; now: number; divider: boolean }) {
  return (
    <div className={divider ? 'tl-day tl-day-new' : 'tl-day'} role="separator">
      <span className="tl-day-label">{dayLabel(at, now)}</span>
      {divider && <NewMark />}
    </div>
  );
}

function Time({ at, className }: { at: number; className: string }) {
  return (
    <time className={className} dateTime={new Date(at).toISOString()} title={fullTime(at)}>
      {clockTime(at)}
    </time>
  );
}

const parts = (line: readonly TextPart[]): ReactNode[] =>
  line.map((part, i) => (typeof part === 'string' ? part : <strong key={i}>{part.em}</strong>));

function SystemEntry({
  message,
  ctx,
  highlighted,
}: {
  message: Message;
  ctx: RowContext;
  highlighted: boolean;
}) {
  const line = systemLine(message, (id) => displayNameOf(ctx.users, id));
  return (
    <div className={highlighted ? 'tl-system tl-highlight' : 'tl-system'}>
      <SystemIcon />
      <span className="tl-system-text">{parts(line)}</span>
      <Time at={message.createdAt} className="tl-time" />
    </div>
  );
}

const SystemIcon = () => (
  <svg className="tl-system-icon" width={14} height={14} viewBox="0 0 24 24" aria-hidden="true">
    <path d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20Zm1 15h-2v-6h2Zm0-8h-2V7h2Z" fill="currentColor" />
  </svg>
);

function UserMessage({ row, ctx }: { row: Row; ctx: RowContext }) {
  const deps = useTimelineDeps();
  const { message, pending } = row;
  const own = message.authorId !== null && message.authorId === ctx.meId;
  const name = message.authorId === null ? FORMER_MEMBER : displayNameOf(ctx.users, message.authorId);
  const author = message.authorId === null ? undefined : ctx.users[message.authorId];
  const actions = rowActions(ctx.actor, message, pending !== null);
  // Reactions need a message the service holds and that still stands.
  const reactable = pending === null && !message.deleted;
  const canReact = reactable && canAddReaction(message.reactions);
  const reactions = useReactions(message, ctx.meId);
  const [picking, setPicking] = useState(false);
  const hasMenu = actions.reply || actions.edit || actions.delete || actions.copy;
  const hasActions = hasMenu || canReact;
  const rowRef = useRef<HTMLDivElement>(null);

  const [deleting, setDeleting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [focusComposer, setFocusComposer] = useState(false);
  const menu = useMenuFollowUp(() => rowRef.current);

  // After the dialog has closed and handed its focus back, a confirmed delete moves it on.
  useEffect(() => {
    if (!focusComposer) return;
    setFocusComposer(false);
    composerRequests.focus.emit(ctx.channelId);
  }, [focusComposer, ctx.channelId]);

  const reply = () => {
    composerRequests.reply.emit(ctx.channelId, {
      id: message.id,
      authorId: message.authorId,
      excerpt: excerpt(message.content, EXCERPT_REPLY),
      deleted: false,
    });
    composerRequests.focus.emit(ctx.channelId);
  };
  const edit = () => composerRequests.edit.emit(ctx.channelId, message.id, message.content);
  const askDelete = () => {
    setError(null);
    setDeleting(true);
  };
  const copy = () => {
    deps.writeClipboard(message.content).then(
      () => toast.success({ title: 'Gekopieerd' }),
      () => toast.error({ title: 'Kopiëren lukte niet.' }),
    );
  };
  const confirmDelete = async () => {
    setBusy(true);
    setError(null);
    try {
      await deps.deleteMessage(message.id);
      deps.applyDeleted(message.channelId, message.id);
      setDeleting(false);
      setFocusComposer(true);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const classes = ['tl-message'];
  if (own) classes.push('tl-own');
  if (row.groupStart) classes.push('tl-group-start');
  if (mentionsMember(message, ctx.meId)) classes.push('tl-mention');
  if (ctx.highlighted === row.key) classes.push('tl-highlight');
  if (pending) classes.push('tl-pending');
  if (picking) classes.push('tl-picking');

  const body = (
    <div ref={rowRef} className={classes.join(' ')} tabIndex={-1}>
      {!own && (
        <div className="tl-gutter">
          {row.groupStart ? (
            <Avatar name={name} url={author && !author.disabled ? author.avatarUrl : null} size={24} />
          ) : (
            <Time at={message.createdAt} className="tl-time tl-hover-time" />
          )}
        </div>
      )}
      <div className="tl-main">
        {row.groupStart && (
          <div className="tl-head">
            {!own && <span className="tl-name">{name}</span>}
            <Time at={message.createdAt} className="tl-time" />
          </div>
        )}
        {message.replyTo && <ReplyLine message={message} ctx={ctx} />}
        <div className="tl-content">
          {message.deleted ? (
            <p className="tl-deleted">{DELETED_TEXT}</p>
          ) : message.content !== '' ? (
            <MessageMarkup
              content={message.content}
              lookupUser={(username) => ctx.byUsername.get(username)}
              selfUsername={ctx.meId === null ? null : (ctx.users[ctx.meId]?.username ?? null)}
              openLink={(url) => deps.openWebAddress(url)}
              onLinkFailed={(text) => toast.error({ title: text })}
              suffix={
                message.editedAt !== null ? (
                  <span className="tl-edited" title={`Bewerkt ${fullTime(message.editedAt)}`}>
                    {' '}
                    (bewerkt)
                  </span>
                ) : undefined
              }
            />
          ) : null}
        </div>
        {pending && (
          <>
            <deps.UploadChips uploads={pending.uploads as readonly never[]} />
            {pending.status === 'failed' ? (
              <div className="tl-send-failed" role="alert">
                <span>Niet verstuurd. {pending.error ?? ''}</span>
                <Button className="btn btn-secondary btn-small" onClick={() => deps.retrySend(pending.nonce)}>
                  Opnieuw proberen
                </Button>
                <Button className="btn btn-secondary btn-small" onClick={() => deps.discardSend(pending.nonce)}>
                  Weggooien
                </Button>
              </div>
            ) : (
              <div className="tl-sending" role="status">
                Wordt verstuurd…
              </div>
            )}
          </>
        )}
        {!message.deleted && <Attachments attachments={message.attachments} />}
        <LinkCards message={message} />
        {reactable && (
          <ReactionBar reactions={message.reactions} meId={ctx.meId} users={ctx.users} actions={reactions} />
        )}
      </div>
      {hasActions && (
        <div className="tl-actions" role="toolbar" aria-label="Acties">
          {canReact && (
            <ReactionPickerButton
              className="tl-action"
              label="Reageren"
              onPick={reactions.add}
              onOpenChange={setPicking}
            />
          )}
          {actions.reply && (
            <button type="button" className="tl-action" onClick={reply}>
              Antwoorden
            </button>
          )}
          {actions.edit && (
            <button type="button" className="tl-action" onClick={edit}>
              Bewerken
            </button>
          )}
          {actions.delete && (
            <button type="button" className="tl-action tl-action-danger" onClick={askDelete}>
              Verwijderen
            </button>
          )}
        </div>
      )}
    </div>
  );

  return (
    <>
      {hasMenu ? (
        <ContextMenu.Root>
          <ContextMenu.Trigger asChild>{body}</ContextMenu.Trigger>
          <ContextMenu.Portal>
            <ContextMenu.Content className="menu" onCloseAutoFocus={menu.onCloseAutoFocus}>
              {actions.reply && (
                <ContextMenu.Item className="menu-item" onSelect={reply}>
                  Antwoorden
                </ContextMenu.Item>
              )}
              {actions.edit && (
                <ContextMenu.Item className="menu-item" onSelect={edit}>
                  Bewerken
                </ContextMenu.Item>
              )}
              {actions.copy && (
                <ContextMenu.Item className="menu-item" onSelect={copy}>
                  Tekst kopiëren
                </ContextMenu.Item>
              )}
              {actions.delete && (
                <>
                  <ContextMenu.Separator className="menu-separator" />
                  <ContextMenu.Item className="menu-item menu-item-danger" onSelect={menu.after(askDelete)}>
                    Verwijderen
                  </ContextMenu.Item>
                </>
              )}
            </ContextMenu.Content>
          </ContextMenu.Portal>
        </ContextMenu.Root>
      ) : (
        body
      )}
      <ConfirmDialog
        open={deleting}
        title={DELETE_TITLE}
        description={deleteText(own, name)}
        confirm="Verwijderen"
        busy={busy}
        error={error}
        onConfirm={() => void confirmDelete()}
        onClose={() => setDeleting(false)}
      />
    </>
  );
}

function ReplyLine({ message, ctx }: { message: Message; ctx: RowContext }) {
  const reply = message.replyTo!;
  const line = replyLine(reply, (id) => displayNameOf(ctx.users, id));
  return (
    <button
      type="button"
      className="tl-reply"
      aria-label={line.label}
      onClick={() => ctx.onJump(reply.id)}
    >
      {line.name !== null && <span className="tl-reply-name">{line.name}</span>}
      <span className="tl-reply-text">{line.text}</span>
    </button>
  );
}
