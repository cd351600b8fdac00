import type { Sound, Soundboard } from '@jabberden/contract';
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useStore } from 'zustand';
import { api, failureText, useApiQuery } from '../../core/api/index.ts';
import { lazyScreen } from '../../core/modules/lazyScreen.tsx';
import { usersStore } from '../../core/stores/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { useDialogFocus } from '../../core/ui/focus.ts';
import { CloseIcon, PlusIcon } from '../../core/ui/icons.tsx';
import { Placeholder } from '../../core/ui/Placeholder.tsx';
import { toast } from '../../core/ui/toast/toasts.ts';
import { chooseBoard } from '../boards.ts';
import { roomName } from '../rules.ts';
import type { AddSoundProps } from '../upload/AddSound.tsx';
import {
  BoardForm,
  DeleteBoardDialog,
  DeleteSoundDialog,
  SoundForm,
  useInvalidateLists,
  useMayManage,
  usePreview,
} from './forms.tsx';
import {
  countText,
  groups,
  lengthText,
  MANAGE_TEXTS as T,
  movedPosition,
  shownBoard,
  volumePercent,
} from './rules.ts';
import { BoardIcon, EditIcon, NoteIcon, PlayIcon, TrashIcon } from './icons.tsx';
import type { DialogStart, ManageRequest } from './store.ts';
import '../soundboards.css';

// The add view, with the waveform library, loads the first time it is shown.
const AddSound = lazyScreen<AddSoundProps>(
  () => import('../upload/AddSound.tsx').then((m) => ({ default: m.AddSound })),
  <Placeholder label={T.addSound} bars={3} />,
);

export interface ScreensProps {
  request: ManageRequest;
  channelId: string;
  channelName: string | null;
  onClose: () => void;
}

/** The screen the section asked for: the dialog, or a form or confirmation on its own. */
export function ManageScreens({ request, channelId, channelName, onClose }: ScreensProps) {
  if (request.kind === 'deleteSound')
    return <DeleteSoundDialog sound={request.sound} onClose={onClose} />;
  if (request.kind === 'newBoard')
    return (
      <BoardForm
        board={null}
        boards={[]}
        channelId={channelId}
        channelName={channelName}
        onSaved={(b) => {
          chooseBoard(channelId, b.id);
          onClose();
        }}
        onClose={onClose}
      />
    );
  return (
    <ManageDialog
      channelId={channelId}
      channelName={channelName}
      start={request.start}
      close={onClose}
      show={(boardId) => chooseBoard(channelId, boardId)}
    />
  );
}

type View =
  { kind: 'board' } | { kind: 'add'; file: File | null } | { kind: 'edit'; soundId: string };
type OpenForm =
  | { kind: 'newBoard' }
  | { kind: 'editBoard'; id: string }
  | { kind: 'deleteBoard'; id: string }
  | { kind: 'deleteSound'; id: string };

const startView = (start: DialogStart): View =>
  start.add
    ? { kind: 'add', file: start.add.file }
    : start.edit
      ? { kind: 'edit', soundId: start.edit.soundId }
      : { kind: 'board' };

const findSound = (boards: readonly Soundboard[], id: string): Sound | null => {
  for (const b of boards) {
    const s = b.sounds.find((x) => x.id === id);
    if (s) return s;
  }
  return null;
};

export function ManageDialog({
  channelId,
  channelName,
  start,
  close,
  show,
}: {
  channelId: string;
  channelName: string | null;
  start: DialogStart;
  close: () => void;
  show: (boardId: string) => void;
}) {
  const focus = useDialogFocus();
  const list = useApiQuery(
    'soundboards.list',
    { query: { channelId } },
    { select: (a) => a.soundboards },
  );
  const boards = list.data ?? null;
  const [chosen, setChosen] = useState<string | null>(start.boardId);
  const [view, setView] = useState<View>(() => startView(start));
  const [form, setForm] = useState<OpenForm | null>(null);
  const [moving, setMoving] = useState(false);
  const [editBusy, setEditBusy] = useState(false);
  const board = boards ? shownBoard(boards, chosen) : null;
  const room = roomName(channelName);
  const may = useMayManage();
  const invalidate = useInvalidateLists();

  const choose = (id: string) => {
    setChosen(id);
    show(id);
  };

  // Things others deleted while they were open here.
  const editedSound = boards && view.kind === 'edit' ? findSound(boards, view.soundId) : null;
  useEffect(() => {
    if (!boards) return;
    if (view.kind === 'edit' && !findSound(boards, view.soundId)) {
      setView({ kind: 'board' });
      toast.info({ title: T.gone, description: T.goneBody });
    }
    if (!form) return;
    if (form.kind === 'editBoard' && !boards.some((b) => b.id === form.id)) {
      setForm(null);
      toast.info({ title: T.gone, description: T.goneBody });
    } else if (form.kind === 'deleteBoard' && !boards.some((b) => b.id === form.id)) setForm(null);
    else if (form.kind === 'deleteSound' && !findSound(boards, form.id)) setForm(null);
  }, [boards, view, form]);

  const move = async (target: Soundboard, step: -1 | 1) => {
    if (!boards || moving) return;
    const position = movedPosition(boards, target, step);
    if (position === null) return;
    setMoving(true);
    try {
      await api('soundboards.update', { params: { id: target.id }, body: { position } });
      await invalidate();
    } catch (e) {
      toast.error({ failure: e });
    } finally {
      setMoving(false);
    }
  };

  // A running upload and a looping piece end with the view; the add view registers how.
  const leaveAdd = useRef<(() => void) | null>(null);
  const back = () => {
    if (view.kind === 'edit' && editBusy) return;
    leaveAdd.current?.();
    setView({ kind: 'board' });
  };
  const closeAll = () => {
    leaveAdd.current?.();
    close();
  };

  const formBoard =
    form && form.kind !== 'newBoard' && form.kind !== 'deleteSound' && boards
      ? (boards.find((b) => b.id === form.id) ?? null)
      : null;
  const formSound = form?.kind === 'deleteSound' && boards ? findSound(boards, form.id) : null;

  return (
    <Dialog.Root open onOpenChange={(next) => !next && closeAll()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog manage-dialog"
          {...focus}
          onEscapeKeyDown={(e) => {
            // Fields that use Escape themselves keep it.
            if ((e.target as HTMLElement | null)?.closest?.('[data-own-escape]')) {
              e.preventDefault();
              return;
            }
            if (view.kind !== 'board') {
              e.preventDefault();
              back();
            }
          }}
        >
          <div className="dialog-head manage-head">
            <div>
              <Dialog.Title className="dialog-title">{T.title}</Dialog.Title>
              <Dialog.Description className="dialog-description">
                {T.description(room)}
              </Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Sluiten">
              <CloseIcon size={18} />
            </Dialog.Close>
          </div>
          {list.isError ? (
            <div className="manage-failed" role="alert">
              <strong>{T.loadFailed}</strong>
              <p>{failureText(list.error)}</p>
              <Button className="btn btn-secondary" onClick={() => void list.refetch()}>
                {T.retry}
              </Button>
            </div>
          ) : (
            <div className="manage-body">
              <nav className="manage-list" aria-label={T.boards}>
                {!boards ? (
                  <Placeholder label={T.boardsLoading} bars={4} />
                ) : (
                  <>
                    <BoardGroup
                      title={room}
                      boards={groups(boards).channel}
                      shown={board?.id ?? null}
                      onChoose={(id) => {
                        choose(id);
                        back();
                      }}
                    />
                    <BoardGroup
                      title={T.everyChannel}
                      boards={groups(boards).every}
                      shown={board?.id ?? null}
                      onChoose={(id) => {
                        choose(id);
                        back();
                      }}
                    />
                  </>
                )}
                <Button
                  className="btn btn-secondary manage-new"
                  onClick={() => setForm({ kind: 'newBoard' })}
                >
                  <PlusIcon size={14} /> {T.newBoard}
                </Button>
              </nav>
              <section className="manage-main">
                {!boards ? null : view.kind === 'add' ? (
                  <>
                    <BackButton board={board} onBack={back} />
                    <AddSound
                      boards={boards}
                      boardId={board?.id ?? null}
                      file={view.file}
                      channelId={channelId}
                      leave={leaveAdd}
                      onCancel={back}
                      onAdded={(boardId) => {
                        choose(boardId);
                        setView({ kind: 'board' });
                      }}
                    />
                  </>
                ) : view.kind === 'edit' && editedSound ? (
                  <>
                    <BackButton board={board} onBack={back} disabled={editBusy} />
                    <SoundForm
                      key={editedSound.id}
                      sound={editedSound}
                      boards={boards}
                      onBusy={setEditBusy}
                      onDone={() => setView({ kind: 'board' })}
                    />
                  </>
                ) : !board ? (
                  <div className="manage-empty">
                    <strong>{T.noBoards}</strong>
                    <p>{T.noBoardsBody}</p>
                    <Button
                      className="btn btn-primary"
                      onClick={() => setForm({ kind: 'newBoard' })}
                    >
                      {T.makeBoard}
                    </Button>
                  </div>
                ) : (
                  <BoardView
                    board={board}
                    boards={boards}
                    moving={moving}
                    mayManage={may.board(board)}
                    maySound={may.sound}
                    onMove={(step) => void move(board, step)}
                    onEdit={() => setForm({ kind: 'editBoard', id: board.id })}
                    onDelete={() => setForm({ kind: 'deleteBoard', id: board.id })}
                    onAdd={(file) => setView({ kind: 'add', file })}
                    onEditSound={(s) => setView({ kind: 'edit', soundId: s.id })}
                    onDeleteSound={(s) => setForm({ kind: 'deleteSound', id: s.id })}
                  />
                )}
              </section>
            </div>
          )}
          {form?.kind === 'newBoard' && boards && (
            <BoardForm
              board={null}
              boards={boards}
              channelId={channelId}
              channelName={channelName}
              onSaved={(b) => {
                choose(b.id);
                setView({ kind: 'board' });
                setForm(null);
              }}
              onClose={() => setForm(null)}
            />
          )}
          {form?.kind === 'editBoard' && formBoard && boards && (
            <BoardForm
              board={formBoard}
              boards={boards}
              channelId={channelId}
              channelName={channelName}
              onSaved={(b) => {
                choose(b.id);
                setForm(null);
              }}
              onClose={() => setForm(null)}
            />
          )}
          {form?.kind === 'deleteBoard' && formBoard && (
            <DeleteBoardDialog
              board={formBoard}
              onDeleted={() => setForm(null)}
              onClose={() => setForm(null)}
            />
          )}
          {form?.kind === 'deleteSound' && formSound && (
            <DeleteSoundDialog sound={formSound} onClose={() => setForm(null)} />
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function BackButton({
  board,
  onBack,
  disabled = false,
}: {
  board: Soundboard | null;
  onBack: () => void;
  disabled?: boolean;
}) {
  return (
    <Button className="btn btn-secondary manage-back" onClick={onBack} disabled={disabled}>
      {T.back(board?.name ?? null)}
    </Button>
  );
}

function BoardGroup({
  title,
  boards,
  shown,
  onChoose,
}: {
  title: string;
  boards: readonly Soundboard[];
  shown: string | null;
  onChoose: (id: string) => void;
}) {
  return (
    <div className="manage-group">
      <h3 className="manage-group-title">{title}</h3>
      {boards.length === 0 ? (
        <p className="manage-muted">{T.emptyGroup}</p>
      ) : (
        <ul>
          {boards.map((b) => (
            <li key={b.id}>
              <button
                type="button"
                className="manage-board-entry"
                aria-current={b.id === shown || undefined}
                onClick={() => onChoose(b.id)}
              >
                <span aria-hidden="true" className="manage-emoji">
                  {b.emoji ?? <BoardIcon size={16} />}
                </span>
                <span className="manage-board-name">{b.name}</span>
                <span className="manage-muted">{countText(b.sounds.length)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function BoardView({
  board,
  boards,
  moving,
  mayManage,
  maySound,
  onMove,
  onEdit,
  onDelete,
  onAdd,
  onEditSound,
  onDeleteSound,
}: {
  board: Soundboard;
  boards: readonly Soundboard[];
  moving: boolean;
  mayManage: boolean;
  maySound: (s: Sound) => boolean;
  onMove: (step: -1 | 1) => void;
  onEdit: () => void;
  onDelete: () => void;
  onAdd: (file: File | null) => void;
  onEditSound: (s: Sound) => void;
  onDeleteSound: (s: Sound) => void;
}) {
  const [dragging, setDragging] = useState(false);
  const onDrop = (event: DragEvent) => {
    setDragging(false);
    const file = event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    onAdd(file);
  };
  return (
    <div
      className="manage-board"
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes('Files')) return;
        e.preventDefault();
        setDragging(true);
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={onDrop}
    >
      <div className="manage-board-head">
        <h3 className="manage-view-title">
          {board.emoji && <span aria-hidden="true">{`${board.emoji} `}</span>}
          {board.name}
        </h3>
        <p className="manage-muted">
          {countText(board.sounds.length)}
          {board.channelId === null ? T.inEvery : T.onlyHere}
        </p>
        <div className="manage-board-actions">
          {mayManage && (
            <>
              <Button
                className="btn btn-secondary"
                disabled={moving || movedPosition(boards, board, -1) === null}
                onClick={() => onMove(-1)}
              >
                {T.up}
              </Button>
              <Button
                className="btn btn-secondary"
                disabled={moving || movedPosition(boards, board, 1) === null}
                onClick={() => onMove(1)}
              >
                {T.down}
              </Button>
              <Button className="btn btn-secondary" onClick={onEdit}>
                {T.editBoard}
              </Button>
              <Button className="btn btn-danger" onClick={onDelete}>
                {T.deleteBoard}
              </Button>
            </>
          )}
          <Button className="btn btn-primary" onClick={() => onAdd(null)}>
            {T.addSound}
          </Button>
        </div>
      </div>
      {board.sounds.length === 0 ? (
        <div className="manage-empty">
          <strong>{T.emptyBoard}</strong>
          <p>{T.emptyBoardBody}</p>
          <Button className="btn btn-secondary" onClick={() => onAdd(null)}>
            {T.addSound}
          </Button>
        </div>
      ) : (
        <ul className="manage-sounds" aria-label={board.name}>
          {board.sounds.map((s) => (
            <SoundRow
              key={s.id}
              sound={s}
              may={maySound(s)}
              onEdit={() => onEditSound(s)}
              onDelete={() => onDeleteSound(s)}
            />
          ))}
        </ul>
      )}
      {dragging && (
        <div className="sounds-drop" aria-hidden="true">
          <strong>{T.dropHere}</strong>
          <span>{T.dropOn(board.name)}</span>
        </div>
      )}
    </div>
  );
}

function SoundRow({
  sound,
  may,
  onEdit,
  onDelete,
}: {
  sound: Sound;
  may: boolean;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const preview = usePreview();
  const creator = useStore(usersStore, (s) =>
    sound.createdBy === null ? null : (s.users[sound.createdBy]?.displayName ?? null),
  );
  const percent = volumePercent(sound.volume);
  return (
    <li className="manage-sound">
      <span aria-hidden="true" className="manage-emoji">
        {sound.emoji ?? <NoteIcon size={16} />}
      </span>
      <span className="manage-sound-name">{sound.name}</span>
      <span className="manage-muted manage-sound-facts">
        {[creator, percent !== 100 ? `${percent} %` : null, lengthText(sound.durationMs)]
          .filter(Boolean)
          .join(' · ')}
      </span>
      <span className="manage-sound-actions">
        <button type="button" className="tool-btn" onClick={() => preview(sound, sound.volume)}>
          <PlayIcon size={16} />
          <span className="visually-hidden">{T.preview(sound.name)}</span>
        </button>
        {may && (
          <>
            <button type="button" className="tool-btn" onClick={onEdit}>
              <EditIcon size={16} />
              <span className="visually-hidden">{T.edit(sound.name)}</span>
            </button>
            <button type="button" className="tool-btn" onClick={onDelete}>
              <TrashIcon size={16} />
              <span className="visually-hidden">{T.delete(sound.name)}</span>
            </button>
          </>
        )}
      </span>
    </li>
  );
}
