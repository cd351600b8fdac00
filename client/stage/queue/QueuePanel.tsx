import * as Menu from '@radix-ui/react-dropdown-menu';
import type { QueueItem, StageState } from '@jabberden/contract';
import { useState, type DragEvent, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { navigate } from '../../core/routing/location.ts';
import { uiStore } from '../../core/stores/ui.ts';
import { usersStore } from '../../core/stores/users.ts';
import { Avatar } from '../../core/ui/Avatar.tsx';
import { Button } from '../../core/ui/Button.tsx';
import { ConfirmDialog } from '../../core/ui/dialogs.tsx';
import { MoreIcon } from '../../core/ui/icons.tsx';
import { clockDuration, SOURCE_NAMES } from '../../core/ui/media.ts';
import { isBusy, type BusyKey } from '../commands.ts';
import type { StageHost } from '../host.ts';
import { useStageHost } from '../area/running.ts';
import { useCommands, useEngineView, useOnline, useStage, useThumb } from '../area/hooks.ts';
import { openLibrary, openPage } from '../area/Overlays.tsx';
import { FORMER_MEMBER } from '../area/rules.ts';
import { clearText, dropIndex, edgeAt, type DropEdge } from './rules.ts';
import '../stage.css';
import { Thumb } from '../area/Thumb.tsx';

// The stage details beside the room: the queue of the watched stage, with what plays now.

export function StageDetails({ channelId, tab }: { channelId: string; tab: string }) {
  const stage = useStage(channelId);
  const host = useStageHost();
  if (tab === 'comments')
    return <p className="stage-details-note">Reacties zijn hier nog niet te zien.</p>;
  if (!stage) return null;
  return <QueuePanel stage={stage} host={host} />;
}

function useName(id: string | null): string | null {
  return useStore(usersStore, (s) =>
    id === null ? null : (s.users[id]?.displayName ?? FORMER_MEMBER),
  );
}

function QueuePanel({ stage, host }: { stage: StageState; host: StageHost | null }) {
  const online = useOnline();
  const commands = useCommands(host);
  const [asking, setAsking] = useState(false);
  const n = stage.queue.length;
  const addFromLibrary = () => {
    if (uiStore.getState().openChannelId !== stage.channelId) navigate(`/c/${stage.channelId}`);
    openLibrary();
  };
  return (
    <div className="stage-queue">
      {stage.current && <NowPlaying stage={stage} item={stage.current} host={host} />}
      <section className="stage-queue-next" aria-label="Hierna">
        <header className="stage-queue-head">
          <h3>Wachtrij{n > 0 && ` · ${n}`}</h3>
          {n > 0 && (
            <div className="stage-queue-tools">
              <button type="button" className="tool-btn" onClick={addFromLibrary}>
                Toevoegen uit de bibliotheek
              </button>
              <button
                type="button"
                className="tool-btn"
                disabled={!online || isBusy(commands, stage.channelId, 'clear')}
                onClick={() => setAsking(true)}
              >
                Wachtrij leegmaken
              </button>
            </div>
          )}
        </header>
        {n === 0 ? (
          <Button className="btn btn-secondary" onClick={addFromLibrary}>
            Kies iets uit de bibliotheek
          </Button>
        ) : (
          <QueueRows stage={stage} host={host} online={online} />
        )}
      </section>
      <ConfirmDialog
        open={asking}
        title="Wachtrij leegmaken?"
        description={clearText(n)}
        confirm="Leegmaken"
        busy={isBusy(commands, stage.channelId, 'clear')}
        onClose={() => setAsking(false)}
        onConfirm={() => {
          if (!host) return;
          void host.commands.clear(stage.channelId).then(() => setAsking(false));
        }}
      />
    </div>
  );
}

function NowPlaying({
  stage,
  item,
  host,
}: {
  stage: StageState;
  item: QueueItem;
  host: StageHost | null;
}) {
  const media = item.media;
  const view = useEngineView(host);
  const thumb = useThumb(media.thumbnailUrl);
  const paused = stage.playback.status === 'paused';
  const whoId = paused ? stage.updatedBy : item.addedBy;
  const who = useStore(usersStore, (s) => (whoId === null ? undefined : s.users[whoId]));
  const source = SOURCE_NAMES[media.source];
  return (
    <section className="stage-now" aria-label="Nu">
      <h3 className="stage-queue-label">Nu</h3>
      <div className="stage-now-row">
        <Thumb className="stage-queue-thumb" src={thumb} />
        <div className="stage-now-text">
          <div className="stage-meta">
            {source}
            {media.subtitle && media.subtitle !== source && ` · ${media.subtitle}`}
            {media.nsfw && <span className="stage-badge">NSFW</span>}
            {view.preview && view.itemId === item.id && (
              <span className="stage-badge">Voorproefje</span>
            )}
          </div>
          <div className="stage-now-title">{media.title}</div>
          {whoId !== null && (
            <div className="stage-meta stage-now-who">
              <Avatar
                name={who?.displayName ?? FORMER_MEMBER}
                url={who?.avatarUrl ?? null}
                size={18}
              />
              {paused ? 'Gepauzeerd door ' : 'Opgezet door '}
              {who?.displayName ?? FORMER_MEMBER}
            </div>
          )}
          <button type="button" className="link-btn" onClick={() => openPage(media.url)}>
            Openen op {source}
          </button>
        </div>
      </div>
    </section>
  );
}

function QueueRows({
  stage,
  host,
  online,
}: {
  stage: StageState;
  host: StageHost | null;
  online: boolean;
}) {
  const commands = useCommands(host);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [over, setOver] = useState<{ index: number; edge: DropEdge } | null>(null);
  const busy = (key: BusyKey) => isBusy(commands, stage.channelId, key);
  const move = (item: QueueItem, to: number) =>
    host && void host.commands.move(stage.channelId, item.id, to);
  const last = stage.queue.length - 1;

  const onDragOver = (e: DragEvent<HTMLLIElement>, index: number) => {
    if (dragFrom === null) return;
    e.preventDefault();
    const r = e.currentTarget.getBoundingClientRect();
    const edge = edgeAt(e.clientY, r.top, r.height);
    if (over?.index !== index || over.edge !== edge) setOver({ index, edge });
  };
  const onDrop = (e: DragEvent<HTMLLIElement>, index: number) => {
    e.preventDefault();
    const from = dragFrom;
    const r = e.currentTarget.getBoundingClientRect();
    const edge = edgeAt(e.clientY, r.top, r.height);
    setDragFrom(null);
    setOver(null);
    if (from === null) return;
    const to = dropIndex(from, index, edge);
    const item = stage.queue[from];
    if (to !== null && item) move(item, to);
  };
  const onHandleKey = (e: KeyboardEvent, item: QueueItem, index: number) => {
    if (!online) return;
    if (e.key === 'ArrowUp' && index > 0) move(item, index - 1);
    else if (e.key === 'ArrowDown' && index < last) move(item, index + 1);
    else return;
    e.preventDefault();
  };

  return (
    <ol className="stage-queue-list">
      {stage.queue.map((item, index) => {
        const rowBusy =
          busy(`jump:${item.id}`) || busy(`remove:${item.id}`) || busy(`move:${item.id}`);
        const classes = ['stage-queue-row'];
        if (rowBusy) classes.push('stage-queue-busy');
        if (over?.index === index)
          classes.push(over.edge === 'upper' ? 'stage-drop-upper' : 'stage-drop-lower');
        return (
          <li
            key={item.id}
            className={classes.join(' ')}
            onDragOver={(e) => onDragOver(e, index)}
            onDragLeave={() => over?.index === index && setOver(null)}
            onDrop={(e) => onDrop(e, index)}
          >
            <span
              className="stage-queue-handle"
              role="button"
              tabIndex={0}
              aria-label={`${item.media.title || 'Item'} verplaatsen`}
              aria-disabled={!online || undefined}
              draggable={online}
              onDragStart={(e) => {
                e.dataTransfer.effectAllowed = 'move';
                e.dataTransfer.setData('text/plain', item.id);
                setDragFrom(index);
              }}
              onDragEnd={() => {
                setDragFrom(null);
                setOver(null);
              }}
              onKeyDown={(e) => onHandleKey(e, item, index)}
            >
              ⋮⋮
            </span>
            <QueueRow item={item} />
            <div className="stage-queue-actions">
              <button
                type="button"
                className="tool-btn"
                disabled={!online || busy(`jump:${item.id}`)}
                onClick={() => host && void host.commands.jump(stage.channelId, item.id)}
              >
                Speel nu af, voor iedereen
              </button>
              <Menu.Root modal={false}>
                <Menu.Trigger asChild disabled={!online}>
                  <button
                    type="button"
                    className="icon-btn"
                    aria-label={`${item.media.title}: meer`}
                  >
                    <MoreIcon size={16} />
                  </button>
                </Menu.Trigger>
                <Menu.Portal>
                  <Menu.Content className="menu" align="end">
                    <Menu.Item
                      className="menu-item"
                      disabled={index === 0}
                      onSelect={() => move(item, 0)}
                    >
                      Bovenaan
                    </Menu.Item>
                    <Menu.Item
                      className="menu-item"
                      disabled={index === 0}
                      onSelect={() => move(item, index - 1)}
                    >
                      Omhoog
                    </Menu.Item>
                    <Menu.Item
                      className="menu-item"
                      disabled={index === last}
                      onSelect={() => move(item, index + 1)}
                    >
                      Omlaag
                    </Menu.Item>
                    <Menu.Separator className="menu-separator" />
                    <Menu.Item
                      className="menu-item menu-item-danger"
                      onSelect={() => host && void host.commands.remove(stage.channelId, item.id)}
                    >
                      Weghalen
                    </Menu.Item>
                  </Menu.Content>
                </Menu.Portal>
              </Menu.Root>
            </div>
          </li>
        );
      })}
    </ol>
  );
}

function QueueRow({ item }: { item: QueueItem }) {
  const media = item.media;
  const thumb = useThumb(media.thumbnailUrl);
  const adder = useName(item.addedBy);
  const meta = [
    SOURCE_NAMES[media.source],
    adder,
    media.durationMs === null ? null : clockDuration(media.durationMs),
  ]
    .filter((p): p is string => p !== null && p !== '')
    .join(' · ');
  return (
    <div className="stage-queue-item">
      <span className="stage-queue-thumb">
        <Thumb className="stage-queue-img" src={thumb} />
      </span>
      <div className="stage-queue-text">
        <div className="stage-queue-title">{media.title}</div>
        <div className="stage-meta">{meta}</div>
      </div>
    </div>
  );
}
