import {
  stagePosition,
  type Channel,
  type Play,
  type StageState,
  type User,
} from '@jabberden/contract';
import { useEffect, useRef, useState, type ClipboardEvent, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from 'zustand';
import { useApiQuery } from '../../core/api/index.ts';
import { serverNow } from '../../core/gateway/index.ts';
import { navigate } from '../../core/routing/location.ts';
import { channelsStore } from '../../core/stores/channels.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { usersStore } from '../../core/stores/users.ts';
import { watchersStore } from '../../core/stores/watchers.ts';
import { Avatar } from '../../core/ui/Avatar.tsx';
import { Button } from '../../core/ui/Button.tsx';
import { clockDuration, SOURCE_NAMES } from '../../core/ui/media.ts';
import { isBusy } from '../commands.ts';
import type { StageHost } from '../host.ts';
import { useStageHost } from './running.ts';
import { watchChannel, watchedStore, watchStore } from '../watch.ts';
import {
  useCommands,
  useEngineView,
  useFrame,
  useNarrow,
  useOnline,
  useStage,
  useThumb,
  useVoiceChannel,
} from './hooks.ts';
import { openLibrary, openPage, previewLink, SurfaceOverlays } from './Overlays.tsx';
import {
  hasContent,
  leftOffLine,
  offeredTabs,
  queuedLine,
  queueTip,
  watcherView,
  watchingLine,
  type RoomTab,
} from './rules.ts';
import { stageSurface, type PlaceholderKind } from './surface.ts';
import { TransportBar, PauseGlyph, PlayGlyph } from './TransportBar.tsx';
import '../stage.css';
import { Thumb } from './Thumb.tsx';

// The stage area of a channel's room: what it shows depends on the stage being watched,
// this channel's own stage, the member's voice room and the layout's fold.

type Playing = StageState & { current: NonNullable<StageState['current']> };

const NARROW_AREA = 560;
const LAG_SHOWN_MS = 1000;

const playingOf = (s: StageState | undefined): Playing | null =>
  s !== undefined && s.current !== null ? (s as Playing) : null;

const roomOf = (channelId: string) => navigate(`/c/${channelId}`);

function useChannel(id: string | null): Channel | undefined {
  return useStore(channelsStore, (s) => (id === null ? undefined : s.channels[id]));
}

function useUser(id: string | null): User | undefined {
  return useStore(usersStore, (s) => (id === null ? undefined : s.users[id]));
}

export function StageArea({ channelId, collapsed }: { channelId: string; collapsed: boolean }) {
  const host = useStageHost();
  const watchedId = useStore(watchedStore, (s) => s.channelId);
  const watched = useStage(watchedId);
  const own = useStage(channelId);
  const shown = playingOf(watched);
  const here = watchedId === channelId;
  const ref = useRef<HTMLDivElement>(null);
  const narrow = useNarrow(ref, NARROW_AREA);
  let body;
  if (collapsed)
    body = shown ? (
      <Dock stage={shown} here={here} host={host} />
    ) : (
      <div className="stage-row">
        <span className="stage-row-title">{own?.current?.media.title || 'Podium'}</span>
        <TabButtons stage={own} narrow />
        <FoldButton collapsed />
      </div>
    );
  else if (shown)
    body = (
      <ShownStage stage={shown} here={here} channelId={channelId} host={host} narrow={narrow} />
    );
  else body = <IdleFrame channelId={channelId} host={host} narrow={narrow} />;
  return (
    <div className={narrow ? 'stage-area stage-area-narrow' : 'stage-area'} ref={ref}>
      {body}
    </div>
  );
}

/** The placeholder the stage surface moves onto. */
function PicturePlace({ kind, className }: { kind: PlaceholderKind; className: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!ref.current) return;
    return stageSurface().attach(kind, ref.current);
  }, [kind]);
  return <div ref={ref} className={className} />;
}

function FoldButton({ collapsed }: { collapsed: boolean }) {
  return (
    <button
      type="button"
      className="tool-btn"
      onClick={() => uiStore.getState().toggleStageCollapsed()}
    >
      {collapsed ? 'Podium tonen' : 'Podium inklappen'}
    </button>
  );
}

function TabButtons({ stage, narrow }: { stage: StageState | undefined; narrow: boolean }) {
  const roomTab = useStore(uiStore, (s) => s.roomTab);
  const sidePanel = useStore(uiStore, (s) => s.sidePanel);
  const tabs = offeredTabs(stage);
  if (tabs.length === 0) return null;
  const source = stage?.current ? SOURCE_NAMES[stage.current.media.source] : '';
  const n = stage?.queue.length ?? 0;
  const press = (tab: RoomTab) => {
    const ui = uiStore.getState();
    if (ui.roomTab === tab && ui.sidePanel === null) ui.backToChat();
    else ui.showTab(tab);
  };
  return (
    <div className="stage-tabs">
      {tabs.map((tab) => {
        const pressed = roomTab === tab && sidePanel === null;
        const label = tab === 'comments' ? `Reacties op ${source}` : 'Wachtrij';
        const tip = tab === 'queue' ? queueTip(n) : label;
        return (
          <button
            key={tab}
            type="button"
            className="tool-btn stage-tab"
            data-room-tab={tab}
            aria-pressed={pressed}
            aria-label={tab === 'queue' ? tip : label}
            title={tip}
            onClick={() => press(tab)}
          >
            {tab === 'comments' ? (narrow ? 'Reacties' : label) : 'Wachtrij'}
            {tab === 'queue' && <span className="stage-tab-count">{n}</span>}
          </button>
        );
      })}
    </div>
  );
}

function Watchers({ channelId }: { channelId: string }) {
  const ids = useStore(watchersStore, (s) => s.watchers[channelId]);
  const users = useStore(usersStore, (s) => s.users);
  const v = watcherView(ids ?? [], users);
  if (v.label === '') return null;
  return (
    <div className="stage-watchers" role="img" aria-label={v.label} title={v.label}>
      {v.shown.map((u) => (
        <Avatar key={u.id} name={u.displayName} url={u.avatarUrl} size={22} />
      ))}
      {v.more > 0 && <span className="stage-watchers-more">+{v.more}</span>}
    </div>
  );
}

function LeaveWatching({ channelId }: { channelId: string }) {
  const voice = useVoiceChannel();
  const chosen = useStore(watchStore, (s) => s.channelId);
  if (voice !== null || chosen !== channelId) return null;
  return (
    <button type="button" className="tool-btn" onClick={() => watchChannel(null)}>
      Niet meer meekijken
    </button>
  );
}

function ProgressLine({ stage }: { stage: Playing }) {
  useFrame(stage.playback.status === 'playing');
  const d = stage.current.media.durationMs;
  const f = d === null || d === 0 ? 0 : Math.min(1, stagePosition(stage, serverNow()) / d);
  return (
    <div className="stage-progress" aria-hidden="true">
      <div className="stage-progress-fill" style={{ width: `${f * 100}%` }} />
    </div>
  );
}

function Dock({ stage, here, host }: { stage: Playing; here: boolean; host: StageHost | null }) {
  const media = stage.current.media;
  const channel = useChannel(stage.channelId);
  const online = useOnline();
  const commands = useCommands(host);
  const view = useEngineView(host);
  const thumb = useThumb(media.thumbnailUrl);
  const source = SOURCE_NAMES[media.source];
  const playing = stage.playback.status === 'playing';
  const lag =
    view.itemId === stage.current.id && view.behindMs !== null && view.behindMs >= LAG_SHOWN_MS;
  return (
    <div className="stage-dock">
      <PicturePlace
        kind="dock"
        className={
          media.source === 'youtube'
            ? 'stage-dock-picture stage-dock-youtube'
            : 'stage-dock-picture'
        }
      />
      <SurfaceOverlays media={media} view={view} host={host} thumb={thumb} />
      <ProgressLine stage={stage} />
      <div className="stage-dock-info">
        <span className="stage-dock-title">{media.title}</span>
        <span className="stage-dock-source">{source}</span>
        {!here && (
          <a
            className="stage-link"
            href={`#/c/${stage.channelId}`}
            onClick={(e) => {
              e.preventDefault();
              roomOf(stage.channelId);
            }}
          >
            {channel ? `${source} · #${channel.name}` : 'Naar het kanaal'}
          </a>
        )}
      </div>
      <div className="stage-dock-tools">
        <TabButtons stage={stage} narrow />
        <button
          type="button"
          className="stage-bar-btn"
          aria-label={playing ? 'Pauzeren, voor iedereen' : 'Afspelen, voor iedereen'}
          disabled={!online || isBusy(commands, stage.channelId, 'toggle')}
          onClick={() => host && void host.commands.toggle(stage)}
        >
          {playing ? <PauseGlyph /> : <PlayGlyph />}
        </button>
        <FoldButton collapsed />
        <LeaveWatching channelId={stage.channelId} />
      </div>
      {lag && (
        <div className="stage-lag">
          Je loopt {Math.round(view.behindMs! / 1000)} s achter ·{' '}
          <button type="button" className="link-btn" onClick={() => host?.engine.catchUp()}>
            inhalen
          </button>
        </div>
      )}
    </div>
  );
}

function ShownStage({
  stage,
  here,
  channelId,
  host,
  narrow,
}: {
  stage: Playing;
  here: boolean;
  channelId: string;
  host: StageHost | null;
  narrow: boolean;
}) {
  const media = stage.current.media;
  const view = useEngineView(host);
  const thumb = useThumb(media.thumbnailUrl);
  const watchedChannel = useChannel(stage.channelId);
  const own = useStage(channelId);
  const ownChannel = useChannel(channelId);
  const voice = useVoiceChannel();
  const adder = useUser(stage.current.addedBy);
  const { fullScreen } = useStore(stageSurface().store);
  const source = SOURCE_NAMES[media.source];
  const element = media.playback.type === 'hls' || media.playback.type === 'file';
  const broken =
    view.itemId === stage.current.id && (view.phase === 'failed' || view.phase === 'unsupported');
  // Over a small picture the bar would cover most of it: it goes below at narrow widths.
  const overPicture = element && !broken && !narrow;
  const bar = <TransportBar stage={stage} host={host} narrow={narrow} />;
  return (
    <div className="stage-shown">
      <div className="stage-picture-frame">
        {thumb && <div className="stage-backdrop" style={{ backgroundImage: `url("${thumb}")` }} />}
        <PicturePlace
          kind="view"
          className={
            media.source === 'youtube' ? 'stage-picture stage-picture-youtube' : 'stage-picture'
          }
        />
        <SurfaceOverlays media={media} view={view} host={host} thumb={thumb} />
        {fullScreen || overPicture ? (
          // Over the picture the bar lies on the surface itself, which is above the page.
          createPortal(
            <div
              className={
                media.source === 'youtube' ? 'stage-bar-full' : 'stage-bar-full stage-bar-shade'
              }
            >
              {bar}
            </div>,
            stageSurface().bar,
          )
        ) : (
          <div className="stage-bar-below">{bar}</div>
        )}
      </div>
      <div className="stage-titlebar">
        <div className="stage-titles">
          <a
            className="stage-title"
            href={media.url}
            onClick={(e) => {
              e.preventDefault();
              openPage(media.url);
            }}
          >
            {media.title}
          </a>
          <div className="stage-meta">
            {source}
            {!here && (
              <>
                {' · '}
                <a
                  className="stage-link"
                  href={`#/c/${stage.channelId}`}
                  onClick={(e) => {
                    e.preventDefault();
                    roomOf(stage.channelId);
                  }}
                >
                  {narrow ? '#' : `Terug naar #${watchedChannel?.name ?? ''}`}
                </a>
              </>
            )}
            {adder && ` · Opgezet door ${adder.displayName}`}
            {stage.playback.status === 'paused' && ' · Pauze'}
          </div>
        </div>
        <div className="stage-titlebar-tools">
          {own?.current && voice === null && !here && (
            <button type="button" className="tool-btn" onClick={() => watchChannel(channelId)}>
              Kijk mee in {ownChannel?.name ?? ''}
            </button>
          )}
          <TabButtons stage={stage} narrow={narrow} />
          <Watchers channelId={stage.channelId} />
          {!here && voice === null && <LeaveWatching channelId={stage.channelId} />}
          <FoldButton collapsed={false} />
        </div>
      </div>
    </div>
  );
}

function IdleFrame({
  channelId,
  host,
  narrow,
}: {
  channelId: string;
  host: StageHost | null;
  narrow: boolean;
}) {
  const channel = useChannel(channelId);
  const own = useStage(channelId);
  return (
    <div className="stage-idle">
      <header className="stage-idle-head">
        <div className="stage-titles">
          <span className="stage-title">Podium</span>
          {channel?.topic && <span className="stage-meta">{channel.topic}</span>}
        </div>
        <div className="stage-titlebar-tools">
          <TabButtons stage={own} narrow={narrow} />
          <Watchers channelId={channelId} />
          <FoldButton collapsed={false} />
        </div>
      </header>
      <div className="stage-idle-body">
        <IdleBody channelId={channelId} stage={own} host={host} />
      </div>
    </div>
  );
}

function IdleBody({
  channelId,
  stage,
  host,
}: {
  channelId: string;
  stage: StageState | undefined;
  host: StageHost | null;
}) {
  const playing = playingOf(stage);
  const online = useOnline();
  const commands = useCommands(host);
  const leftOff = useApiQuery(
    'stage.leftOff',
    { params: { id: channelId } },
    {
      enabled: !hasContent(stage),
    },
  );
  if (playing) return <OtherStage stage={playing} />;
  if (stage && stage.queue.length > 0)
    return (
      <div className="stage-idle-card">
        <p>{queuedLine(stage.queue.length)}</p>
        <div className="stage-idle-buttons">
          <Button
            className="btn btn-primary"
            disabled={!online}
            busy={isBusy(commands, channelId, 'toggle')}
            onClick={() => host && void host.commands.toggle(stage)}
          >
            Verder met de wachtrij
          </Button>
          <Button className="btn btn-secondary" onClick={openLibrary}>
            Bibliotheek
          </Button>
        </div>
      </div>
    );
  const play = leftOff.data?.play ?? null;
  if (play) return <LeftOffCard channelId={channelId} play={play} host={host} />;
  return <EmptyStage />;
}

function OtherStage({ stage }: { stage: Playing }) {
  const media = stage.current.media;
  const thumb = useThumb(media.thumbnailUrl);
  const adder = useUser(stage.current.addedBy);
  const ids = useStore(watchersStore, (s) => s.watchers[stage.channelId]);
  const users = useStore(usersStore, (s) => s.users);
  const voice = useVoiceChannel();
  const voiceChannel = useChannel(voice);
  const chosen = useStore(watchStore, (s) => s.channelId);
  const chosenChannel = useChannel(chosen);
  const source = SOURCE_NAMES[media.source];
  const label = watcherView(ids ?? [], users).label;
  return (
    <div className="stage-idle-card stage-other">
      <Thumb className="stage-other-thumb" src={thumb} />
      <ProgressLine stage={stage} />
      <div className="stage-other-status">
        {stage.playback.status === 'playing' ? (
          <>
            <span className="stage-dot" aria-hidden="true" /> Speelt nu
          </>
        ) : (
          'Gepauzeerd'
        )}
      </div>
      <div className="stage-other-title">{media.title}</div>
      <div className="stage-meta">
        {adder ? `${source} · ${adder.displayName} zette dit op` : source}
      </div>
      <div className="stage-meta">{watchingLine(label)}</div>
      {voice !== null && voice !== stage.channelId ? (
        <>
          <p>Je zit in spraak bij #{voiceChannel?.name ?? ''}, dus daar kijk je mee.</p>
          <Button className="btn btn-secondary" onClick={() => roomOf(voice)}>
            Naar #{voiceChannel?.name ?? ''}
          </Button>
        </>
      ) : (
        <>
          <Button className="btn btn-primary" onClick={() => watchChannel(stage.channelId)}>
            Kijk mee
          </Button>
          {chosen !== null && chosen !== stage.channelId && (
            <p className="stage-meta">Je kijkt nu mee bij #{chosenChannel?.name ?? ''}.</p>
          )}
        </>
      )}
    </div>
  );
}

function LeftOffCard({
  channelId,
  play,
  host,
}: {
  channelId: string;
  play: Play;
  host: StageHost | null;
}) {
  const online = useOnline();
  const commands = useCommands(host);
  const thumb = useThumb(play.media.thumbnailUrl);
  const d = play.media.durationMs;
  const at = clockDuration(play.positionMs);
  return (
    <div className="stage-idle-card stage-leftoff">
      <div className="stage-idle-label">Waar jullie waren</div>
      <Thumb className="stage-other-thumb" src={thumb} />
      <div className="stage-progress" aria-hidden="true">
        <div
          className="stage-progress-fill"
          style={{ width: `${d ? Math.min(100, (play.positionMs / d) * 100) : 0}%` }}
        />
      </div>
      <div className="stage-other-title">{play.media.title}</div>
      <div className="stage-meta">
        {SOURCE_NAMES[play.media.source]} · bij {at}
        {d !== null && ` van ${clockDuration(d)}`}
      </div>
      <div className="stage-meta">{leftOffLine(play, Date.now())}</div>
      <div className="stage-idle-buttons">
        <Button
          className="btn btn-primary"
          disabled={!online}
          busy={isBusy(commands, channelId, 'resume')}
          onClick={() => host && void host.commands.resumePlay(channelId, play.id)}
        >
          Verder vanaf {at}
        </Button>
        <Button className="btn btn-secondary" onClick={openLibrary}>
          Bibliotheek
        </Button>
      </div>
    </div>
  );
}

function EmptyStage() {
  const libraryOpen = useStore(uiStore, (s) => s.sidePanel === 'library');
  const [link, setLink] = useState('');
  const submit = (text: string) => {
    const t = text.trim();
    if (t === '') return;
    previewLink(t);
    setLink('');
  };
  return (
    <div className="stage-empty">
      <svg
        className="stage-empty-art"
        width="96"
        height="64"
        viewBox="0 0 96 64"
        aria-hidden="true"
      >
        <rect
          x="6"
          y="8"
          width="84"
          height="48"
          rx="8"
          fill="none"
          stroke="currentColor"
          strokeWidth="3"
        />
        <path d="M40 22v20l18-10z" fill="currentColor" />
      </svg>
      <h2 className="stage-empty-title">Wat zetten we op?</h2>
      {libraryOpen ? (
        <p>Kies een video of nummer in de bibliotheek.</p>
      ) : (
        <>
          <p>Kies iets om samen te kijken of te luisteren.</p>
          <form
            className="stage-link-form"
            onSubmit={(e: FormEvent) => {
              e.preventDefault();
              submit(link);
            }}
          >
            <input
              className="field-input"
              placeholder="Plak een link"
              aria-label="Link voor het podium"
              value={link}
              onChange={(e) => setLink(e.target.value)}
              onPaste={(e: ClipboardEvent<HTMLInputElement>) => {
                const text = e.clipboardData.getData('text');
                if (text.trim() === '') return;
                e.preventDefault();
                submit(text);
              }}
            />
            <button type="submit" className="btn btn-secondary">
              Link bekijken
            </button>
          </form>
          <Button
            className="btn btn-secondary"
            aria-label="Bibliotheek openen"
            onClick={openLibrary}
          >
            Bibliotheek
          </Button>
        </>
      )}
    </div>
  );
}
