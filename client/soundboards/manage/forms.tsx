import { limits, permissionRules, type Sound, type Soundboard } from '@jabberden/contract';
import { useQueryClient } from '@tanstack/react-query';
import { useId, useState, type FormEvent } from 'react';
import { useStore } from 'zustand';
import { api, failureText, invalidateRoute } from '../../core/api/index.ts';
import { meOf, useSession } from '../../core/session/index.ts';
import { voiceRoomsStore } from '../../core/stores/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { ConfirmDialog, SmallDialog } from '../../core/ui/dialogs.tsx';
import { Field, FormError, FormFields } from '../../core/ui/form.tsx';
import { toast } from '../../core/ui/toast/toasts.ts';
import { useSoundboardEnv } from '../env.ts';
import { boardLabel, roomName, roomOf } from '../rules.ts';
import { EmojiPicker } from './EmojiPicker.tsx';
import {
  boardFull,
  countText,
  deleteBoardText,
  groupFull,
  MANAGE_TEXTS as T,
  soundChanges,
  volumePercent,
  type Group,
} from './rules.ts';

// The board form, the sound form and the two deletions, used in the dialog and
// straight from the section.

/** Every soundboard list is fetched again after a change of this member's. */
export function useInvalidateLists(): () => Promise<void> {
  const client = useQueryClient();
  return () => invalidateRoute(client, 'soundboards.list');
}

/** Whether the member hears nothing now: deaf in the engine or in their voice room. */
export function useDeafened(): () => boolean {
  const env = useSoundboardEnv();
  const meId = useSession((s) => meOf(s)?.id ?? null);
  const rooms = useStore(voiceRoomsStore, (s) => s.rooms);
  return () =>
    (env.audio()?.engine.isDeafened() ?? false) ||
    (meId !== null && (roomOf(rooms, meId)?.entry.deafened ?? false));
}

/** Plays a sound as a preview at a volume; its failure and the deafened case are toasts. */
export function usePreview(): (sound: Pick<Sound, 'id' | 'url'>, volume: number) => void {
  const env = useSoundboardEnv();
  const deafened = useDeafened();
  return (sound, volume) => {
    if (deafened()) {
      toast.info({ title: T.listenDeafened });
      return;
    }
    void env.player.unblock();
    env.player.preview({ id: sound.id, url: sound.url, volume }).catch(() => {
      toast.info({ title: T.listenFailed });
    });
  };
}

export function BoardForm({
  board,
  boards,
  channelId,
  channelName,
  onSaved,
  onClose,
}: {
  /** the board to change; null makes a new one */
  board: Soundboard | null;
  /** the boards counted against the group limit */
  boards: readonly Soundboard[];
  channelId: string;
  channelName: string | null;
  onSaved: (board: Soundboard) => void;
  onClose: () => void;
}) {
  const invalidate = useInvalidateLists();
  const [name, setName] = useState(board?.name ?? '');
  const [emoji, setEmoji] = useState<string | null>(board?.emoji ?? null);
  const [group, setGroup] = useState<Group>('channel');
  const [error, setError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const full = board === null && groupFull(boards, group);
  const hintId = useId();

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || full) return;
    const trimmed = name.trim();
    if (!trimmed) {
      setError(T.boardNoName);
      return;
    }
    setBusy(true);
    setFailure(null);
    try {
      const saved = board
        ? await api('soundboards.update', {
            params: { id: board.id },
            body: { name: trimmed, emoji: emoji as Soundboard['emoji'] },
          })
        : await api('soundboards.create', {
            body: {
              name: trimmed,
              emoji: emoji as Soundboard['emoji'],
              channelId: group === 'channel' ? channelId : null,
            },
          });
      await invalidate();
      if (!board) toast.success({ title: T.boardMade(saved.name) });
      onSaved(saved);
    } catch (e) {
      setFailure(failureText(e));
      setBusy(false);
    }
  };

  return (
    <SmallDialog
      open
      onClose={() => !busy && onClose()}
      title={board ? T.editBoard : T.newBoardTitle}
      {...(board ? {} : { description: T.newBoardDescription })}
    >
      <form onSubmit={(e) => void onSubmit(e)} noValidate>
        <FormFields busy={busy} className="manage-fields">
          <div className="manage-name-row">
            <EmojiPicker value={emoji} onChange={setEmoji} disabled={busy} />
            <Field
              label={T.name}
              placeholder={T.namePlaceholder}
              maxLength={limits.soundboardNameMax}
              value={name}
              onValue={(v) => {
                setName(v);
                setError(null);
              }}
              error={error ?? undefined}
            />
          </div>
          {!board && (
            <fieldset className="manage-choice">
              <legend className="field-label">{T.for}</legend>
              <label>
                <input
                  type="radio"
                  name="group"
                  checked={group === 'channel'}
                  onChange={() => setGroup('channel')}
                />
                {T.onlyChannel(channelName)}
              </label>
              <label>
                <input
                  type="radio"
                  name="group"
                  checked={group === 'every'}
                  aria-describedby={`${hintId}-every`}
                  onChange={() => setGroup('every')}
                />
                {T.everyChannel}
              </label>
              <span className="field-hint" id={`${hintId}-every`}>
                {T.everyChannelHint}
              </span>
            </fieldset>
          )}
          {full && (
            <p className="form-error" role="alert">
              {group === 'channel' ? T.channelFull : T.everyFull}
            </p>
          )}
          <FormError message={failure} />
          <div className="dialog-buttons">
            <Button className="btn btn-secondary" onClick={onClose} disabled={busy}>
              {T.cancel}
            </Button>
            <Button type="submit" className="btn btn-primary" busy={busy} disabled={full}>
              {board ? T.save : T.make}
            </Button>
          </div>
        </FormFields>
      </form>
    </SmallDialog>
  );
}

export function DeleteSoundDialog({ sound, onClose }: { sound: Sound; onClose: () => void }) {
  const invalidate = useInvalidateLists();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <ConfirmDialog
      open
      title={T.confirmDelete(sound.name)}
      description={T.deleteSoundBody}
      confirm={T.throwAway}
      busy={busy}
      error={error}
      onClose={onClose}
      onConfirm={async () => {
        setBusy(true);
        setError(null);
        try {
          await api('sounds.delete', { params: { id: sound.id } });
          await invalidate();
          onClose();
        } catch (e) {
          setError(failureText(e));
          setBusy(false);
        }
      }}
    />
  );
}

export function DeleteBoardDialog({
  board,
  onDeleted,
  onClose,
}: {
  board: Soundboard;
  onDeleted: () => void;
  onClose: () => void;
}) {
  const invalidate = useInvalidateLists();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <ConfirmDialog
      open
      title={T.confirmDelete(board.name)}
      description={deleteBoardText(board.sounds.length)}
      confirm={T.throwAway}
      busy={busy}
      error={error}
      onClose={onClose}
      onConfirm={async () => {
        setBusy(true);
        setError(null);
        try {
          await api('soundboards.delete', { params: { id: board.id } });
          await invalidate();
          toast.success({ title: T.boardDeleted(board.name) });
          onDeleted();
        } catch (e) {
          setError(failureText(e));
          setBusy(false);
        }
      }}
    />
  );
}

/** The `edit` view: name, emoji, volume and board of one sound. */
export function SoundForm({
  sound,
  boards,
  onBusy,
  onDone,
}: {
  sound: Sound;
  boards: readonly Soundboard[];
  onBusy: (busy: boolean) => void;
  onDone: () => void;
}) {
  const invalidate = useInvalidateLists();
  const preview = usePreview();
  const [name, setName] = useState(sound.name);
  const [emoji, setEmoji] = useState<string | null>(sound.emoji);
  const [volume, setVolume] = useState(volumePercent(sound.volume));
  const [boardId, setBoardId] = useState(sound.soundboardId);
  const [error, setError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusyState] = useState(false);
  const setBusy = (b: boolean) => {
    setBusyState(b);
    onBusy(b);
  };
  const target = boards.find((b) => b.id === boardId) ?? null;
  const targetFull = boardId !== sound.soundboardId && boardFull(target);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || targetFull) return;
    if (!name.trim()) {
      setError(T.soundNoName);
      return;
    }
    const body = soundChanges(sound, { name, emoji, volume, soundboardId: boardId });
    if (Object.keys(body).length === 0) {
      onDone();
      return;
    }
    setBusy(true);
    setFailure(null);
    try {
      const saved = await api('sounds.update', { params: { id: sound.id }, body });
      await invalidate();
      if (body.soundboardId !== undefined && target)
        toast.success({ title: T.moved(saved.name, target.name) });
      setBusy(false);
      onDone();
    } catch (e) {
      setFailure(failureText(e));
      setBusy(false);
    }
  };

  return (
    <form className="manage-sound-form" onSubmit={(e) => void onSubmit(e)} noValidate>
      <h3 className="manage-view-title">
        {T.soundTitle} <span className="manage-muted">{`‘${sound.name}’`}</span>
      </h3>
      <FormFields busy={busy} className="manage-fields">
        <div className="manage-name-row">
          <EmojiPicker value={emoji} onChange={setEmoji} disabled={busy} />
          <Field
            label={T.name}
            maxLength={limits.soundNameMax}
            value={name}
            onValue={(v) => {
              setName(v);
              setError(null);
            }}
            error={error ?? undefined}
          />
        </div>
        <VolumeField value={volume} onValue={setVolume} hint={T.volumeHint}>
          <Button className="btn btn-secondary" onClick={() => preview(sound, volume / 100)}>
            {T.listen}
          </Button>
        </VolumeField>
        {boards.length > 1 && <BoardChoice boards={boards} value={boardId} onValue={setBoardId} />}
        {targetFull && (
          <p className="form-error" role="alert">
            {T.targetFull}
          </p>
        )}
        <FormError message={failure} />
        <div className="dialog-buttons">
          <Button className="btn btn-secondary" onClick={onDone} disabled={busy}>
            {T.cancel}
          </Button>
          <Button type="submit" className="btn btn-primary" busy={busy} disabled={targetFull}>
            {T.save}
          </Button>
        </div>
      </FormFields>
    </form>
  );
}

export function VolumeField({
  value,
  onValue,
  hint,
  children,
}: {
  value: number;
  onValue: (percent: number) => void;
  hint: string;
  children?: React.ReactNode;
}) {
  return (
    <div className="field">
      <span className="field-label">{T.volume}</span>
      <p className="field-hint">{hint}</p>
      <div className="manage-volume">
        <input
          type="range"
          min={0}
          max={200}
          step={5}
          value={value}
          aria-label={T.volumeLabel}
          aria-valuetext={`${value} %`}
          onChange={(e) => onValue(Number(e.target.value))}
        />
        <span className="manage-volume-value">{`${value} %`}</span>
        {children}
      </div>
    </div>
  );
}

export function BoardChoice({
  boards,
  value,
  onValue,
  disabled = false,
}: {
  boards: readonly Soundboard[];
  value: string;
  onValue: (id: string) => void;
  disabled?: boolean;
}) {
  return (
    <label className="field">
      <span className="field-label">{T.board}</span>
      <select
        className="field-input"
        value={value}
        disabled={disabled}
        onChange={(e) => onValue(e.target.value)}
      >
        {boards.map((b) => (
          <option key={b.id} value={b.id}>
            {boardLabel(b)}
          </option>
        ))}
      </select>
    </label>
  );
}

/** Whether the signed-in member may change a board or a sound. */
export function useMayManage() {
  const me = useSession((s) => meOf(s));
  return {
    board: (b: Soundboard) => permissionRules.manageSoundboard(me, b),
    sound: (s: Sound) => permissionRules.manageSound(me, s),
  };
}

export { countText, roomName };
