import type { Sound, Soundboard } from '@jabberden/contract';
import { permissionRules } from '@jabberden/contract';
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
} from 'react';
import { useStore } from 'zustand';
import { onAudioPlugged } from '../core/audio.ts';
import { api, useApiQuery } from '../core/api/index.ts';
import { meOf, useSession } from '../core/session/index.ts';
import {
  channelsStore,
  connectionStore,
  usersStore,
  voiceRoomsStore,
} from '../core/stores/index.ts';
import { uiStore, type UiFields } from '../core/stores/ui.ts';
import { Avatar } from '../core/ui/Avatar.tsx';
import { Button } from '../core/ui/Button.tsx';
import { failureText } from '../core/api/index.ts';
import { CloseIcon, MoreIcon, SpeakerIcon } from '../core/ui/icons.tsx';
import { activeBoards, chooseBoard } from './boards.ts';
import { useSoundboardEnv } from './env.ts';
import type { PlayRecord } from './player.ts';
import {
  boardLabel,
  listeningState,
  padMode,
  padMove,
  playFailureText,
  roomName,
  SEARCH_FROM_SOUNDS,
  searchSounds,
  servedChannel,
  shownPlay,
  TEXTS,
  type Listening,
  type PadMode,
} from './rules.ts';
import { FORMER_MEMBER } from '../core/members/names.ts';
import { ManageHost } from './manage/Host.tsx';
import './soundboards.css';

/** A pad waits for its play to show at most this long after the press. */
const PENDING_MAX_MS = 1500;
const BANNER_MS = 6000;
const PAD_MIN_WIDTH = 116;

const collapsedIn = (
  ui: Pick<UiFields, 'roomLayout' | 'classic' | 'cinema' | 'soundboardCollapsed'>,
) => (ui.roomLayout === 'current' ? ui.soundboardCollapsed : ui[ui.roomLayout].soundboardCollapsed);

/** Re-renders on every change of the voice session (the audio port may be plugged later). */
function useAudioChanges(): void {
  const env = useSoundboardEnv();
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    let off = env.audio()?.subscribe(bump);
    const offPlugged = onAudioPlugged(() => {
      off?.();
      off = env.audio()?.subscribe(bump);
      bump();
    });
    return () => {
      off?.();
      offPlugged();
    };
  }, [env]);
}

/** Re-renders when the earliest of the given moments (player clock) comes. */
function useRerenderAt(moments: readonly number[], now: () => number): void {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const next = moments.length === 0 ? null : Math.min(...moments);
  useEffect(() => {
    if (next === null) return;
    const id = setTimeout(bump, Math.max(0, next - now()) + 1);
    return () => clearTimeout(id);
  });
}

export function SoundboardSection({ channelId }: { channelId: string | null }) {
  const env = useSoundboardEnv();
  useAudioChanges();
  const meId = useSession((s) => meOf(s)?.id ?? null);
  const rooms = useStore(voiceRoomsStore, (s) => s.rooms);
  const channels = useStore(channelsStore, (s) => s.channels);
  const ready = useStore(connectionStore, (s) => s.status.state === 'ready');
  const audio = env.audio();
  const served = servedChannel({
    held: audio?.heldChannel() ?? null,
    meId,
    rooms,
    open: channelId,
  });
  const channel = served === null ? undefined : channels[served];
  if (served === null || !channel) return null;
  const listening = listeningState({ ready, meId, rooms, channelId: served });
  return (
    <Section key={served} channelId={served} channelName={channel.name} listening={listening} />
  );
}

function Section({
  channelId,
  channelName,
  listening,
}: {
  channelId: string;
  channelName: string;
  listening: Listening;
}) {
  const env = useSoundboardEnv();
  const collapsed = useStore(uiStore, collapsedIn);
  const list = useApiQuery(
    'soundboards.list',
    { query: { channelId } },
    { select: (a) => a.soundboards },
  );
  const boards = list.data ?? null;
  const chosen = useStore(activeBoards, (s) => s.byChannel[channelId] ?? null);
  const board = boards ? (boards.find((b) => b.id === chosen) ?? boards[0] ?? null) : null;
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const [banner, setBanner] = useState<{ text: string; at: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const totalSounds = boards?.reduce((n, b) => n + b.sounds.length, 0) ?? 0;

  useEffect(() => {
    if (!banner) return;
    const id = setTimeout(() => setBanner(null), BANNER_MS);
    return () => clearTimeout(id);
  }, [banner]);

  // The active board is decoded ahead; a new list of addresses starts over.
  const urls = board ? board.sounds.map((s) => s.url).join('\n') : '';
  useEffect(() => {
    if (!urls) return;
    return env.player.warm(urls.split('\n'));
  }, [urls, env]);

  const showBanner = (text: string) => setBanner({ text, at: Date.now() });
  const management = env.management;
  const onDrop = (event: DragEvent) => {
    setDragging(false);
    const file = event.dataTransfer.files[0];
    if (!file || !board || !management) return;
    event.preventDefault();
    management.addSound(board.id, file);
  };

  return (
    <div
      className="sounds"
      onDragOver={(e) => {
        if (!management || !board || !e.dataTransfer.types.includes('Files')) return;
        e.preventDefault();
        setDragging(true);
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={onDrop}
    >
      <div className="sounds-header">
        <button
          type="button"
          className="tool-btn sounds-toggle"
          aria-expanded={!collapsed}
          onClick={() => uiStore.getState().toggleSoundboardCollapsed()}
        >
          {TEXTS.section}
        </button>
        {!collapsed && (
          <>
            {searching ? (
              <input
                type="search"
                className="sounds-search"
                autoFocus
                value={query}
                placeholder={TEXTS.searchPlaceholder}
                aria-label={TEXTS.searchLabel}
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== 'Escape') return;
                  e.preventDefault();
                  if (query) setQuery('');
                  else setSearching(false);
                }}
              />
            ) : (
              boards &&
              boards.length > 1 &&
              board && (
                <select
                  aria-label={TEXTS.board}
                  value={board.id}
                  onChange={(e) => chooseBoard(channelId, e.target.value)}
                >
                  {boards.map((b) => (
                    <option key={b.id} value={b.id}>
                      {boardLabel(b)}
                    </option>
                  ))}
                </select>
              )
            )}
            {(totalSounds >= SEARCH_FROM_SOUNDS || searching) && (
              <button
                type="button"
                aria-pressed={searching}
                onClick={() => {
                  setSearching(!searching);
                  setQuery('');
                }}
              >
                {TEXTS.searchToggle}
              </button>
            )}
            <VolumeButton />
            {management && (
              <Button
                className="btn btn-secondary btn-small"
                onClick={() => management.manage(channelId, board?.id ?? null)}
              >
                {TEXTS.manage}
              </Button>
            )}
          </>
        )}
      </div>
      {!collapsed && (
        <div className="sounds-body">
          {list.isPending ? (
            <div className="sounds-loading" role="status" aria-label={TEXTS.loading}>
              {[0, 1, 2, 3].map((i) => (
                <span key={i} className="sounds-tile-placeholder" />
              ))}
            </div>
          ) : list.isError || !boards ? (
            <div className="sounds-empty" role="alert">
              <p>
                {TEXTS.loadFailed}
                {failureText(list.error)}
              </p>
              <Button className="btn btn-secondary btn-small" onClick={() => void list.refetch()}>
                {TEXTS.retry}
              </Button>
            </div>
          ) : boards.length === 0 || !board ? (
            <div className="sounds-empty">
              <p>{TEXTS.noBoards(roomName(channelName))}</p>
              {management && (
                <Button
                  className="btn btn-secondary btn-small"
                  onClick={() => management.makeBoard(channelId)}
                >
                  {TEXTS.makeBoard}
                </Button>
              )}
            </div>
          ) : (
            <>
              {banner && (
                <div className="sounds-banner" role="alert">
                  <span>{banner.text}</span>
                  <button
                    type="button"
                    aria-label={TEXTS.closeBanner}
                    onClick={() => setBanner(null)}
                  >
                    <CloseIcon size={14} />
                  </button>
                </div>
              )}
              <ListeningLine listening={listening} />
              {searching && query.trim() ? (
                <SearchResults
                  boards={boards}
                  query={query}
                  channelId={channelId}
                  listening={listening}
                  onBanner={showBanner}
                  onClearBanner={() => setBanner(null)}
                />
              ) : board.sounds.length === 0 ? (
                <div className="sounds-empty">
                  <p>{TEXTS.emptyBoard(board.name)}</p>
                  {management && (
                    <Button
                      className="btn btn-secondary btn-small"
                      onClick={() => management.addSound(board.id)}
                    >
                      {TEXTS.addSound}
                    </Button>
                  )}
                </div>
              ) : (
                <Pads
                  sounds={board.sounds}
                  label={TEXTS.padsLabel(board.name, board.channelId === null)}
                  channelId={channelId}
                  listening={listening}
                  onBanner={showBanner}
                  onClearBanner={() => setBanner(null)}
                />
              )}
            </>
          )}
          {dragging && board && (
            <div className="sounds-drop" aria-hidden="true">
              <strong>{TEXTS.dropHere}</strong>
              <span>{TEXTS.dropOn(board.name)}</span>
            </div>
          )}
        </div>
      )}
      {management && <ManageHost channelId={channelId} channelName={channelName} />}
    </div>
  );
}

function ListeningLine({ listening }: { listening: Listening }) {
  const env = useSoundboardEnv();
  const blocked = useStore(env.player.store, (s) => s.blocked);
  const other = useStore(channelsStore, (s) =>
    listening.kind === 'elsewhere' ? s.channels[listening.channelId]?.name : undefined,
  );
  let text: string | null = null;
  let action: { label: string; run: () => void } | null = null;
  if (listening.kind === 'offline') text = TEXTS.offline;
  else if (listening.kind === 'here' && blocked) {
    text = TEXTS.blocked;
    action = { label: TEXTS.unblock, run: () => void env.player.unblock() };
  } else if (listening.kind === 'here' && listening.deafened) text = TEXTS.deafened;
  else if (listening.kind === 'elsewhere') {
    text = TEXTS.elsewhere;
    const target = listening.channelId;
    if (other !== undefined)
      action = { label: TEXTS.goTo(other), run: () => env.openChannel(target) };
  } else if (listening.kind === 'outside') text = TEXTS.outside;
  if (text === null) return null;
  return (
    <p className="sounds-listening" role="status">
      <span>{text}</span>
      {action && (
        <Button className="sounds-listening-action" onClick={action.run}>
          {action.label}
        </Button>
      )}
    </p>
  );
}

function SearchResults({
  boards,
  query,
  ...rest
}: {
  boards: readonly Soundboard[];
  query: string;
} & PadsShared) {
  const results = useMemo(() => searchSounds(boards, query), [boards, query]);
  if (results.length === 0) return <p className="sounds-empty">{TEXTS.noMatch(query.trim())}</p>;
  return (
    <>
      {results.map(({ board, sounds }) => (
        <section key={board.id} className="sounds-result" aria-label={boardLabel(board)}>
          <h3>{`${board.emoji ? `${board.emoji} ` : ''}${board.name}`}</h3>
          <Pads
            sounds={sounds}
            label={TEXTS.padsLabel(board.name, board.channelId === null)}
            {...rest}
          />
        </section>
      ))}
    </>
  );
}

interface PadsShared {
  channelId: string;
  listening: Listening;
  onBanner(text: string): void;
  onClearBanner(): void;
}

function useColumns(ref: React.RefObject<HTMLElement | null>): number {
  const [columns, setColumns] = useState(2);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const width = element.clientWidth;
      setColumns(Math.max(2, Math.floor(width / PAD_MIN_WIDTH)));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return columns;
}

function Pads({
  sounds,
  label,
  channelId,
  listening,
  onBanner,
  onClearBanner,
}: {
  sounds: readonly Sound[];
  label: string;
} & PadsShared) {
  const env = useSoundboardEnv();
  const grid = useRef<HTMLDivElement>(null);
  const columns = useColumns(grid);
  const plays = useStore(env.player.store, (s) => s.plays);
  const mode = padMode(listening);
  const t = env.now();
  const ends = Object.values(plays)
    .map((r) => r.startedAt + Math.max(r.durationMs, 2500))
    .filter((end) => end > t);
  useRerenderAt(ends, env.now);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const pads = [...(grid.current?.querySelectorAll<HTMLElement>('[data-pad]') ?? [])];
    const index = pads.indexOf(document.activeElement as HTMLElement);
    if (index < 0) return;
    const next = padMove(event.key, index, pads.length, columns);
    if (next === null) return;
    event.preventDefault();
    pads[next]?.focus();
  };

  return (
    <div
      ref={grid}
      className="sounds-pads"
      role="group"
      aria-label={label}
      style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
      onKeyDown={onKeyDown}
    >
      {sounds.map((s) => (
        <Pad
          key={s.id}
          sound={s}
          mode={mode}
          record={shownPlay(plays[s.id], channelId, t)}
          channelId={channelId}
          listening={listening}
          onBanner={onBanner}
          onClearBanner={onClearBanner}
        />
      ))}
    </div>
  );
}

function Pad({
  sound,
  mode,
  record,
  channelId,
  listening,
  onBanner,
  onClearBanner,
}: {
  sound: Sound;
  mode: PadMode;
  record: PlayRecord | null;
} & PadsShared) {
  const env = useSoundboardEnv();
  const me = useSession((s) => meOf(s));
  const player = useStore(usersStore, (s) => (record?.userId ? s.users[record.userId] : undefined));
  const [pendingSince, setPendingSince] = useState<number | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);
  // A press outside the pad closes its menu.
  useEffect(() => {
    if (!menuOpen) return;
    const close = (e: PointerEvent) => {
      if (!wrap.current?.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('pointerdown', close);
    return () => document.removeEventListener('pointerdown', close);
  }, [menuOpen]);
  const previewing = record !== null && record.channelId === null;

  // The press waits for its own play to show, or gives up after a while.
  const confirmed =
    pendingSince !== null &&
    record !== null &&
    me !== null &&
    record.userId === me.id &&
    record.startedAt >= pendingSince;
  useEffect(() => {
    if (pendingSince === null) return;
    if (confirmed) {
      setPendingSince(null);
      return;
    }
    const id = setTimeout(() => setPendingSince(null), PENDING_MAX_MS);
    return () => clearTimeout(id);
  }, [pendingSince, confirmed]);

  const deafened = () =>
    (env.audio()?.engine.isDeafened() ?? false) ||
    (listening.kind === 'here' && listening.deafened);

  const preview = () => {
    onClearBanner();
    if (deafened()) {
      onBanner(TEXTS.previewDeafened);
      return;
    }
    env.player.preview({ id: sound.id, url: sound.url, volume: sound.volume }).catch(() => {
      onBanner(TEXTS.previewFailed);
    });
  };

  const press = () => {
    if (mode === 'off') return;
    void env.player.unblock();
    if (mode === 'preview') {
      if (previewing) env.player.stopPreview(sound.id);
      else preview();
      return;
    }
    onClearBanner();
    setPendingSince(env.now());
    api('sounds.play', { params: { id: sound.id }, body: { channelId } }).catch(
      (error: unknown) => {
        setPendingSince(null);
        onBanner(playFailureText(error));
      },
    );
  };

  const label =
    mode === 'play'
      ? TEXTS.padPlay(sound.name)
      : previewing
        ? TEXTS.padStopPreview(sound.name)
        : TEXTS.padPreview(sound.name);
  const mayManage = env.management !== null && permissionRules.manageSound(me, sound);
  const elapsed = record ? Math.max(0, env.now() - record.startedAt) : 0;

  return (
    <div
      ref={wrap}
      className="sound-pad-wrap"
      onContextMenu={(e) => {
        e.preventDefault();
        setMenuOpen(true);
      }}
    >
      <Button
        data-pad=""
        className={record ? 'sound-pad sound-pad-playing' : 'sound-pad'}
        disabled={mode === 'off'}
        busy={pendingSince !== null && !confirmed}
        onClick={press}
      >
        <span className="visually-hidden">
          {label}
          {record?.userId ? `${TEXTS.playedBy}${player?.displayName ?? FORMER_MEMBER}` : ''}
        </span>
        <span aria-hidden="true" className="sound-pad-emoji">
          {sound.emoji ?? <span className="sound-pad-bar" />}
        </span>
        <span aria-hidden="true" className="sound-pad-name">
          {sound.name}
        </span>
        {record && (
          <span aria-hidden="true" className="sound-pad-play">
            {record.userId === null ? (
              <span className="sound-pad-headphones" data-testid="preview-mark">
                🎧
              </span>
            ) : (
              <Avatar
                name={player?.displayName ?? FORMER_MEMBER}
                url={player?.avatarUrl ?? null}
                size={18}
              />
            )}
            <span
              className="sound-pad-fill"
              style={{
                animationDuration: `${record.durationMs}ms`,
                animationDelay: `-${Math.min(elapsed, record.durationMs)}ms`,
              }}
            />
          </span>
        )}
      </Button>
      <button
        type="button"
        className="sound-pad-more"
        aria-label={TEXTS.padMenu(sound.name)}
        aria-expanded={menuOpen}
        onClick={() => setMenuOpen(!menuOpen)}
      >
        <MoreIcon size={14} />
      </button>
      {menuOpen && (
        <div
          className="sound-pad-menu"
          role="menu"
          onKeyDown={(e) => e.key === 'Escape' && setMenuOpen(false)}
        >
          <button
            type="button"
            role="menuitem"
            aria-disabled={mode === 'off' || undefined}
            onClick={() => {
              if (mode === 'off') return;
              setMenuOpen(false);
              void env.player.unblock();
              preview();
            }}
          >
            {TEXTS.previewItem}
          </button>
          {mayManage && (
            <>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setMenuOpen(false);
                  env.management?.editSound(sound);
                }}
              >
                {TEXTS.editItem}
              </button>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setMenuOpen(false);
                  env.management?.deleteSound(sound);
                }}
              >
                {TEXTS.deleteItem}
              </button>
            </>
          )}
        </div>
      )}
    </div>
  );
}

function VolumeButton() {
  const env = useSoundboardEnv();
  useAudioChanges();
  const engine = env.audio()?.engine ?? null;
  const [volume, setVolume] = useState(() => engine?.busVolume('soundboard') ?? 1);
  const [open, setOpen] = useState(false);
  const percent = Math.round(volume * 100);
  const move = (v: number) => {
    const clamped = Math.min(2, Math.max(0, v));
    setVolume(clamped);
    engine?.setBusVolume('soundboard', clamped);
  };
  const save = () => env.saveVolume(volume);
  return (
    <div className="sounds-volume">
      <button
        type="button"
        aria-label={TEXTS.volumeButton}
        aria-expanded={open}
        className={volume === 0 ? 'icon-btn sounds-volume-muted' : 'icon-btn'}
        onClick={() => {
          // The stored volume may have arrived since the section was drawn.
          if (!open && engine) setVolume(engine.busVolume('soundboard'));
          setOpen(!open);
        }}
      >
        <SpeakerIcon size={16} />
        {volume === 0 && <span className="sounds-volume-cross" aria-hidden="true" />}
      </button>
      {open && (
        <div className="sounds-volume-popover" role="dialog" aria-label={TEXTS.volumePopover}>
          <p>{TEXTS.volumePopover}</p>
          <input
            type="range"
            min={0}
            max={200}
            step={5}
            value={percent}
            aria-label={TEXTS.volumeSlider}
            aria-valuetext={`${percent} %`}
            onChange={(e) => move(Number(e.target.value) / 100)}
            onPointerUp={save}
            onKeyUp={save}
          />
          <span>{`${percent} %`}</span>
          <Button className="btn btn-secondary btn-small" onClick={() => env.player.stopAll()}>
            {TEXTS.stopAll}
          </Button>
        </div>
      )}
    </div>
  );
}
