import { limits, type Sound, type Soundboard } from '@jabberden/contract';
import { useQueryClient } from '@tanstack/react-query';
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
  type MutableRefObject,
} from 'react';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { api, ApiError, failureText, invalidateRoute } from '../../core/api/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { Field, FormError } from '../../core/ui/form.tsx';
import { lazyScreen } from '../../core/modules/lazyScreen.tsx';
import { Placeholder } from '../../core/ui/Placeholder.tsx';
import { toast } from '../../core/ui/toast/toasts.ts';
import type { DecodedSound } from '../cache.ts';
import { useSoundboardEnv } from '../env.ts';
import type { LoopHandle } from '../player.ts';
import { EmojiPicker } from '../manage/EmojiPicker.tsx';
import { BoardChoice, useDeafened, VolumeField } from '../manage/forms.tsx';
import { boardFull } from '../manage/rules.ts';
import { pageReading } from './platform.ts';
import {
  clockLength,
  defaultName,
  fieldTime,
  initialSelection,
  moveEnd,
  moveStart,
  parseTime,
  pieceLength,
  problemText,
  SourceError,
  UPLOAD_TEXTS as T,
  type Selection,
  type SourceProblem,
} from './rules.ts';
import { Abandoned, readSource, type ReadDeps, type SoundSource } from './source.ts';

// The `add` view of the management dialog: read a file, choose the piece on its
// waveform, check it in a loop, and upload the file unchanged with the piece's edges.

const Waveform = lazyScreen<Parameters<typeof import('./Waveform.tsx').Waveform>[0]>(
  () => import('./Waveform.tsx').then((m) => ({ default: m.Waveform })),
  <Placeholder label={T.waveformLoading} bars={2} style={{ height: 96 }} />,
);

export interface AddSoundProps {
  boards: readonly Soundboard[];
  boardId: string | null;
  file: File | null;
  channelId: string;
  /** set to what ends a reading, an upload and the loop when the view goes */
  leave: MutableRefObject<(() => void) | null>;
  onAdded: (boardId: string) => void;
  onCancel: () => void;
  /** tests hand in their own reading */
  reading?: ReadDeps<File>;
}

type ViewState =
  | { kind: 'pick'; problem: SourceProblem | null }
  | { kind: 'reading'; name: string }
  | { kind: 'edit'; source: SoundSource<File> };

interface Progress {
  loaded: number;
  total: number | null;
}

export function AddSound({
  boards,
  boardId,
  file,
  leave,
  onAdded,
  onCancel,
  reading = pageReading,
}: AddSoundProps) {
  const env = useSoundboardEnv();
  const client = useQueryClient();
  const isDeafened = useDeafened();
  const [state, setState] = useState<ViewState>({ kind: 'pick', problem: null });
  const [selection, setSelection] = useState<Selection>({ startMs: 0, endMs: 0 });
  const [name, setName] = useState('');
  const [named, setNamed] = useState(false);
  const [emoji, setEmoji] = useState<string | null>(null);
  const [volume, setVolume] = useState(100);
  const [target, setTarget] = useState(boardId ?? boards[0]?.id ?? '');
  const [looping, setLooping] = useState<LoopHandle | null>(null);
  const [upload, setUpload] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const live = useRef<StoreApi<Selection | null>>(createStore<Selection | null>(() => null));
  const readAbort = useRef<AbortController | null>(null);
  const uploadAbort = useRef<AbortController | null>(null);
  const loop = useRef<LoopHandle | null>(null);
  const namedRef = useRef(false);
  namedRef.current = named;
  const chooser = useRef<HTMLInputElement>(null);

  const stopLoop = useCallback(() => {
    loop.current?.stop();
    loop.current = null;
    setLooping(null);
  }, []);

  // Leaving the view abandons the reading, cancels the upload and stops the loop.
  useEffect(() => {
    const end = () => {
      readAbort.current?.abort();
      uploadAbort.current?.abort();
      loop.current?.stop();
      loop.current = null;
    };
    leave.current = end;
    return () => {
      end();
      if (leave.current === end) leave.current = null;
    };
  }, [leave]);

  const read = useCallback(
    async (picked: File) => {
      readAbort.current?.abort();
      const controller = new AbortController();
      readAbort.current = controller;
      stopLoop();
      setError(null);
      setState({ kind: 'reading', name: picked.name });
      try {
        const source = await readSource(picked, reading, controller.signal);
        if (controller.signal.aborted) return;
        setSelection(initialSelection(source.durationMs));
        if (!namedRef.current) setName(defaultName(picked.name));
        setState({ kind: 'edit', source });
      } catch (e) {
        if (e instanceof Abandoned || controller.signal.aborted) return;
        const problem: SourceProblem =
          e instanceof SourceError ? e.problem : { kind: 'undecodable' };
        setState({ kind: 'pick', problem });
      }
    },
    [reading, stopLoop],
  );

  useEffect(() => {
    if (file) void read(file);
  }, [file, read]);

  const source = state.kind === 'edit' ? state.source : null;
  const loopPosition = useMemo(() => (looping ? () => looping.position() : null), [looping]);
  const board = boards.find((b) => b.id === target) ?? null;
  const full = boardFull(board);
  const uploading = upload !== null;

  const startLoop = (sel: Selection, vol: number) => {
    if (!source) return;
    void env.audio()?.engine.resume();
    const handle = env.player.loop(source.audio as unknown as DecodedSound, sel, vol / 100, () => {
      // The player ended it (another preview, "Stop alles").
      if (loop.current === handle) {
        loop.current = null;
        setLooping(null);
      }
    });
    loop.current = handle;
    setLooping(handle);
  };

  const commit = (next: Selection) => {
    live.current.setState(null, true);
    setSelection(next);
    if (loop.current) startLoop(next, volume);
  };

  const onVolume = (percent: number) => {
    setVolume(percent);
    loop.current?.setVolume(percent / 100);
  };

  const add = async () => {
    if (!source || !board || full || uploading) return;
    const trimmed = name.trim();
    if (!trimmed) {
      setError(T.noName);
      return;
    }
    stopLoop();
    setError(null);
    const controller = new AbortController();
    uploadAbort.current = controller;
    setUpload({ loaded: 0, total: null });
    try {
      const made: Sound = await api(
        'sounds.create',
        {
          params: { id: board.id },
          files: { file: source.file },
          fields: {
            name: trimmed,
            emoji,
            startMs: selection.startMs,
            endMs: selection.endMs,
            volume: volume / 100,
          },
        },
        {
          signal: controller.signal,
          onUploadProgress: (p) => setUpload({ loaded: p.loaded, total: p.total }),
        },
      );
      await invalidateRoute(client, 'soundboards.list');
      toast.success({ title: T.added(made.name, board.name) });
      onAdded(made.soundboardId);
    } catch (e) {
      if (!(e instanceof ApiError && e.code === 'cancelled')) setError(failureText(e));
    } finally {
      if (uploadAbort.current === controller) uploadAbort.current = null;
      setUpload(null);
    }
  };

  const pickFrom = (files: FileList | null) => {
    const picked = files?.[0];
    if (picked) void read(picked);
  };

  const deafened = isDeafened();
  const notice = !source
    ? null
    : source.silent
      ? T.silent
      : deafened
        ? T.deafened
        : source.reducedQuality
          ? T.duller
          : null;

  return (
    <div className="add-sound">
      <h3 className="manage-view-title">{T.title}</h3>
      <p className="manage-muted">{T.description}</p>
      <input
        ref={chooser}
        type="file"
        hidden
        accept={T.accept}
        data-testid="sound-file"
        onChange={(e) => {
          pickFrom(e.target.files);
          e.target.value = '';
        }}
      />
      {state.kind !== 'edit' ? (
        <div
          className={dragging ? 'add-drop add-drop-over' : 'add-drop'}
          onDragOver={(e: DragEvent) => {
            if (!e.dataTransfer.types.includes('Files')) return;
            e.preventDefault();
            e.stopPropagation();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={(e: DragEvent) => {
            setDragging(false);
            e.preventDefault();
            e.stopPropagation();
            pickFrom(e.dataTransfer.files);
          }}
        >
          {state.kind === 'reading' ? (
            <>
              <Placeholder bars={2} />
              <p role="status">{T.reading(state.name)}</p>
            </>
          ) : state.problem ? (
            <div role="alert" className="add-problem">
              <strong>{problemText(state.problem).title}</strong>
              <p>{problemText(state.problem).body}</p>
              <Button className="btn btn-primary" onClick={() => chooser.current?.click()}>
                {T.chooseOther}
              </Button>
            </div>
          ) : (
            <>
              <strong>{T.dropHere}</strong>
              <Button className="btn btn-primary" onClick={() => chooser.current?.click()}>
                {T.choose}
              </Button>
            </>
          )}
          <p className="manage-muted">{T.limits}</p>
        </div>
      ) : (
        source && (
          <div className="add-edit">
            <div className="add-file">
              <span>{`${source.file.name} · ${clockLength(source.durationMs)}`}</span>
              <Button
                className="btn btn-secondary"
                disabled={uploading}
                onClick={() => chooser.current?.click()}
              >
                {T.otherFile}
              </Button>
            </div>
            <Waveform
              file={source.file.name}
              peaks={source.peaks}
              durationMs={source.durationMs}
              selection={selection}
              onDrag={(sel) => live.current.setState(sel, true)}
              onCommit={commit}
              position={loopPosition}
            />
            <div className="add-piece">
              <Button
                className="btn btn-secondary"
                onClick={() => (looping ? stopLoop() : startLoop(selection, volume))}
              >
                {looping ? T.stop : T.play}
              </Button>
              <TimeField
                label={T.start}
                live={live.current}
                edge="startMs"
                value={selection.startMs}
                onMove={(v) => commit(moveStart(selection, v, source.durationMs))}
              />
              <TimeField
                label={T.end}
                live={live.current}
                edge="endMs"
                value={selection.endMs}
                onMove={(v) => commit(moveEnd(selection, v, source.durationMs))}
              />
              <PieceLength live={live.current} selection={selection} />
            </div>
            {notice && (
              <p className="add-notice" role="status">
                {notice}
              </p>
            )}
            <div className="manage-name-row">
              <EmojiPicker value={emoji} onChange={setEmoji} disabled={uploading} />
              <Field
                label={T.name}
                maxLength={limits.soundNameMax}
                value={name}
                readOnly={uploading}
                onValue={(v) => {
                  setName(v);
                  setNamed(true);
                  setError(null);
                }}
              />
            </div>
            <VolumeField value={volume} onValue={onVolume} hint={T.volumeHint} />
            <BoardChoice boards={boards} value={target} onValue={setTarget} disabled={uploading} />
            {full && (
              <p className="form-error" role="alert">
                {T.boardFull}
              </p>
            )}
          </div>
        )
      )}
      <FormError message={error} />
      <div className="dialog-buttons add-footer">
        {upload ? (
          <UploadProgress progress={upload} onAbort={() => uploadAbort.current?.abort()} />
        ) : (
          <>
            <Button className="btn btn-secondary" onClick={onCancel}>
              {T.cancel}
            </Button>
            <Button
              className="btn btn-primary"
              disabled={!source || full}
              onClick={() => void add()}
            >
              {T.add}
            </Button>
          </>
        )}
      </div>
    </div>
  );
}

function UploadProgress({ progress, onAbort }: { progress: Progress; onAbort: () => void }) {
  const fraction = progress.total ? Math.min(1, progress.loaded / progress.total) : 0;
  const percent = Math.round(fraction * 100);
  const sent = progress.total !== null && progress.total > 0 && progress.loaded >= progress.total;
  return (
    <div className="add-progress">
      <progress aria-label={T.uploading} max={1} value={fraction} />
      <span role="status">{sent ? T.cutting : T.progress(percent)}</span>
      <Button className="btn btn-secondary" onClick={onAbort}>
        {T.abort}
      </Button>
    </div>
  );
}

function PieceLength({
  live,
  selection,
}: {
  live: StoreApi<Selection | null>;
  selection: Selection;
}) {
  const dragged = useStore(live);
  const sel = dragged ?? selection;
  return <span className="add-length">{pieceLength(sel.endMs - sel.startMs)}</span>;
}

const STEP_MS = 100;
const BIG_STEP_MS = 1000;

function TimeField({
  label,
  live,
  edge,
  value,
  onMove,
}: {
  label: string;
  live: StoreApi<Selection | null>;
  edge: keyof Selection;
  value: number;
  onMove: (ms: number) => void;
}) {
  const dragged = useStore(live, (s) => (s ? s[edge] : null));
  const [typed, setTyped] = useState<string | null>(null);
  const shown = typed ?? fieldTime(dragged ?? value);
  const take = () => {
    if (typed === null) return;
    const ms = parseTime(typed);
    setTyped(null);
    if (ms !== null) onMove(ms);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      take();
    } else if (e.key === 'Escape' && typed !== null) {
      setTyped(null);
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const step = (e.shiftKey ? BIG_STEP_MS : STEP_MS) * (e.key === 'ArrowUp' ? 1 : -1);
      setTyped(null);
      onMove(value + step);
    }
  };
  return (
    <label className="add-time">
      <span className="field-label">{label}</span>
      <input
        className="field-input"
        role="spinbutton"
        inputMode="decimal"
        aria-valuenow={Math.round(value)}
        aria-valuetext={fieldTime(value)}
        value={shown}
        {...(typed !== null ? { 'data-own-escape': '' } : {})}
        onFocus={(e) => e.target.select()}
        onChange={(e) => setTyped(e.target.value)}
        onBlur={take}
        onKeyDown={onKeyDown}
      />
    </label>
  );
}
