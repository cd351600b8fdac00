import * as Menu from '@radix-ui/react-dropdown-menu';
import {
  limits,
  permissionRules,
  type Playlist,
  type PlaylistItem,
  type PlaylistWithItems,
} from '@jabberden/contract';
import { useState, type DragEvent } from 'react';
import { useStore } from 'zustand';
import { api, apiKey, ApiError, invalidateRoute, useApiQuery } from '../core/api/index.ts';
import { queryClient } from '../core/query.ts';
import { meOf, useSession } from '../core/session/index.ts';
import { connectionStore } from '../core/stores/connection.ts';
import { usersStore } from '../core/stores/users.ts';
import { Button } from '../core/ui/Button.tsx';
import { ConfirmDialog, SmallDialog } from '../core/ui/dialogs.tsx';
import { FormError } from '../core/ui/form.tsx';
import { LibraryIcon, MoreIcon } from '../core/ui/icons.tsx';
import { failureMessage } from '../core/ui/failure.ts';
import { Placeholder } from '../core/ui/Placeholder.tsx';
import { toast } from '../core/ui/toast/toasts.ts';
import { loadPlaylist, playList } from './actions.ts';
import { ErrorBlock, LibraryItem } from './items.tsx';
import {
  BATCH_MAX,
  movedIds,
  newListName,
  onListText,
  playlistFullText,
  playlistSummary,
  shownOrder,
} from './plan.ts';
import { libraryStore, type ListCandidates } from './state.ts';

// The group's playlists: the list, one open playlist, the new-list form, and the
// add-to-list and Spotify mixing dialogs.

const FORMER_MEMBER = 'Voormalig lid';

function useUserName(id: string | null): string | null {
  return useStore(usersStore, (s) =>
    id === null ? null : (s.users[id]?.displayName ?? FORMER_MEMBER),
  );
}

const storeList = (list: PlaylistWithItems) =>
  queryClient.setQueryData(apiKey('playlists.get', { params: { id: list.id } }), list);

export function ListsTab({ channelId }: { channelId: string | null }) {
  const listId = useStore(libraryStore, (s) => s.listId);
  return listId === null ? <PlaylistIndex /> : <OpenPlaylist id={listId} channelId={channelId} />;
}

function PlaylistIndex() {
  const lists = useApiQuery('playlists.list');
  const [creating, setCreating] = useState(false);
  const open = (id: string) => libraryStore.setState({ listId: id });
  return (
    <div className="lib-lists">
      <header className="lib-tab-head">
        <h3 className="lib-section-title">Lijsten van de groep</h3>
        <Button className="btn btn-secondary btn-small" onClick={() => setCreating(true)}>
          Nieuwe lijst
        </Button>
      </header>
      {creating && (
        <NewListForm
          onCancel={() => setCreating(false)}
          onCreated={(list) => {
            setCreating(false);
            open(list.id);
          }}
        />
      )}
      {lists.isPending ? (
        <Placeholder label="Lijsten laden" bars={3} />
      ) : lists.isError ? (
        <ErrorBlock error={lists.error} onRetry={() => void lists.refetch()} />
      ) : lists.data.playlists.length === 0 ? (
        !creating && (
          <div className="lib-empty">
            <strong>Nog geen lijsten</strong>
            <p>Zet alvast klaar wat jullie volgende keer willen zien. Iedereen kan erop zetten.</p>
            <Button className="btn btn-primary btn-small" onClick={() => setCreating(true)}>
              Eerste lijst maken
            </Button>
          </div>
        )
      ) : (
        <ul className="lib-list">
          {lists.data.playlists.map((p) => (
            <li key={p.id}>
              <PlaylistRow playlist={p} onOpen={() => open(p.id)} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function PlaylistRow({ playlist, onOpen }: { playlist: Playlist; onOpen: () => void }) {
  const creator = useUserName(playlist.createdBy);
  return (
    <button type="button" className="lib-item" onClick={onOpen}>
      <span className="lib-thumb lib-thumb-square">
        <ListThumb src={playlist.thumbnailUrl} />
      </span>
      <span className="lib-item-text">
        <span className="lib-item-title">{playlist.name}</span>
        <span className="lib-item-meta">{playlistSummary(playlist, creator)}</span>
      </span>
    </button>
  );
}

function ListThumb({ src }: { src: string | null }) {
  const [broken, setBroken] = useState(false);
  return src && !broken ? (
    <img src={src} alt="" loading="lazy" onError={() => setBroken(true)} />
  ) : (
    <span className="lib-thumb-icon">
      <LibraryIcon size={20} />
    </span>
  );
}

/** The form for a new playlist; `onCreated` gets the stored answer. */
export function NewListForm({
  onCreated,
  onCancel,
}: {
  onCreated: (list: PlaylistWithItems) => void;
  onCancel: () => void;
}) {
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    const value = newListName(name);
    if (value === '' || busy) return;
    setBusy(true);
    setError(null);
    try {
      const list = await api('playlists.create', { body: { name: value } });
      storeList(list);
      void invalidateRoute(queryClient, 'playlists.list');
      onCreated(list);
    } catch (e) {
      setError(failureMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="lib-newlist"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <input
        className="field-input"
        autoFocus
        maxLength={limits.playlistNameMax}
        placeholder="Naam, bijvoorbeeld ‘Vrijdag’"
        aria-label="Naam van de nieuwe lijst"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      <Button
        type="submit"
        className="btn btn-primary btn-small"
        busy={busy}
        disabled={name.trim() === ''}
      >
        Maken
      </Button>
      <Button className="btn btn-secondary btn-small" onClick={onCancel} disabled={busy}>
        Laat maar
      </Button>
      <FormError message={error} />
    </form>
  );
}

function OpenPlaylist({ id, channelId }: { id: string; channelId: string | null }) {
  const query = useApiQuery('playlists.get', { params: { id } }, { retry: false });
  const back = () => libraryStore.setState({ listId: null });
  const gone = query.isError && query.error instanceof ApiError && query.error.code === 'not_found';
  return (
    <div className="lib-open">
      <button type="button" className="link-btn" onClick={back}>
        Terug naar de lijsten
      </button>
      {query.isPending ? (
        <Placeholder label="Lijst laden" bars={3} />
      ) : gone ? (
        <div className="lib-empty">
          <strong>Deze lijst is er niet meer</strong>
          <p>Iemand heeft hem net weggegooid.</p>
        </div>
      ) : query.isError ? (
        <ErrorBlock error={query.error} onRetry={() => void query.refetch()} />
      ) : (
        <PlaylistView list={query.data} channelId={channelId} />
      )}
    </div>
  );
}

function PlaylistView({ list, channelId }: { list: PlaylistWithItems; channelId: string | null }) {
  const me = useSession((s) => meOf(s));
  const online = useStore(connectionStore, (s) => s.status.state === 'ready');
  const creator = useUserName(list.createdBy);
  const [optimistic, setOptimistic] = useState<string[] | null>(null);
  const [renaming, setRenaming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const items = shownOrder(list.items, optimistic);
  const ids = items.map((it) => it.id);
  const manage = permissionRules.managePlaylist(me, list);
  const empty = list.items.length === 0;

  const reorder = async (next: string[] | null) => {
    if (next === null || next.every((id, i) => id === ids[i])) return;
    setOptimistic(next);
    try {
      storeList(
        await api('playlists.reorder', { params: { id: list.id }, body: { itemIds: next } }),
      );
    } catch (error) {
      toast.error({ title: failureMessage(error), description: 'De lijst is opnieuw geladen.' });
      await invalidateRoute(queryClient, 'playlists.get', { params: { id: list.id } });
    } finally {
      setOptimistic((o) => (o === next ? null : o));
    }
  };
  const removeItem = async (item: PlaylistItem) => {
    try {
      storeList(await api('playlists.removeItem', { params: { id: list.id, itemId: item.id } }));
    } catch (error) {
      toast.error({ failure: error });
    }
  };
  const load = (mode: 'replace' | 'append', shuffle: boolean) => {
    if (channelId === null) return;
    void loadPlaylist(channelId, list.id, mode, shuffle);
  };
  const onDrop = (e: DragEvent<HTMLLIElement>, index: number) => {
    e.preventDefault();
    const from = dragFrom;
    setDragFrom(null);
    if (from === null) return;
    const r = e.currentTarget.getBoundingClientRect();
    const k = e.clientY < r.top + r.height / 2 ? index : index + 1;
    void reorder(movedIds(ids, from, from < k ? k - 1 : k));
  };

  return (
    <div className="lib-playlist">
      <header className="lib-tab-head">
        <h3 className="lib-playlist-name">{list.name}</h3>
        {manage && (
          <Menu.Root modal={false}>
            <Menu.Trigger asChild>
              <button type="button" className="icon-btn" aria-label="Lijst beheren">
                <MoreIcon size={16} />
              </button>
            </Menu.Trigger>
            <Menu.Portal>
              <Menu.Content className="menu" align="end">
                <Menu.Item className="menu-item" onSelect={() => setRenaming(true)}>
                  Hernoemen
                </Menu.Item>
                <Menu.Item
                  className="menu-item menu-item-danger"
                  onSelect={() => setDeleting(true)}
                >
                  Weggooien
                </Menu.Item>
              </Menu.Content>
            </Menu.Portal>
          </Menu.Root>
        )}
      </header>
      {renaming && <RenameForm list={list} onDone={() => setRenaming(false)} />}
      <p className="lib-item-meta">{playlistSummary(list, creator)}</p>
      <Menu.Root modal={false}>
        <Menu.Trigger asChild disabled={empty || channelId === null || !online}>
          <button type="button" className="btn btn-primary btn-small">
            Op het podium
          </button>
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className="menu" align="start">
            <Menu.Label className="menu-label">Vervang wat er speelt</Menu.Label>
            <Menu.Item className="menu-item" onSelect={() => load('replace', false)}>
              Afspelen
            </Menu.Item>
            <Menu.Item className="menu-item" onSelect={() => load('replace', true)}>
              Gehusseld afspelen
            </Menu.Item>
            <Menu.Separator className="menu-separator" />
            <Menu.Label className="menu-label">Na de wachtrij</Menu.Label>
            <Menu.Item className="menu-item" onSelect={() => load('append', false)}>
              Achteraan
            </Menu.Item>
            <Menu.Item className="menu-item" onSelect={() => load('append', true)}>
              Gehusseld achteraan
            </Menu.Item>
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      {empty ? (
        <div className="lib-empty">
          <strong>Nog leeg</strong>
          <p>
            Zet er iets op vanuit Reeten, Dumpert, YouTube of Muziek: in het menu van elk item staat
            ‘Zet op een lijst’.
          </p>
        </div>
      ) : (
        <ol className="lib-playlist-items">
          {items.map((item, index) => (
            <li
              key={item.id}
              className="lib-playlist-row"
              onDragOver={(e) => dragFrom !== null && e.preventDefault()}
              onDrop={(e) => onDrop(e, index)}
            >
              <span
                className="stage-queue-handle lib-handle"
                role="button"
                tabIndex={0}
                aria-label={`${item.media.title || 'Item'} verplaatsen`}
                draggable
                onDragStart={(e) => {
                  e.dataTransfer.effectAllowed = 'move';
                  e.dataTransfer.setData('text/plain', item.id);
                  setDragFrom(index);
                }}
                onDragEnd={() => setDragFrom(null)}
                onKeyDown={(e) => {
                  if (e.key === 'ArrowUp') void reorder(movedIds(ids, index, index - 1));
                  else if (e.key === 'ArrowDown') void reorder(movedIds(ids, index, index + 1));
                  else return;
                  e.preventDefault();
                }}
              >
                ⋮⋮
              </span>
              <PlaylistItemRow
                item={item}
                channelId={channelId}
                first={index === 0}
                last={index === items.length - 1}
                onUp={() => void reorder(movedIds(ids, index, index - 1))}
                onDown={() => void reorder(movedIds(ids, index, index + 1))}
                onRemove={() => void removeItem(item)}
              />
            </li>
          ))}
        </ol>
      )}
      <ConfirmDialog
        open={deleting}
        title={`‘${list.name}’ weggooien?`}
        description={`De lijst en ${list.itemCount} ${list.itemCount === 1 ? 'item' : 'items'} erop zijn dan weg, voor iedereen. Wat al op het podium staat, blijft staan.`}
        confirm="Weggooien"
        busy={busy}
        onClose={() => setDeleting(false)}
        onConfirm={async () => {
          setBusy(true);
          try {
            await api('playlists.delete', { params: { id: list.id } });
            setDeleting(false);
            libraryStore.setState({ listId: null });
            queryClient.removeQueries({
              queryKey: apiKey('playlists.get', { params: { id: list.id } }),
            });
            void invalidateRoute(queryClient, 'playlists.list');
          } catch (error) {
            toast.error({ failure: error });
          } finally {
            setBusy(false);
          }
        }}
      />
    </div>
  );
}

function PlaylistItemRow({
  item,
  channelId,
  first,
  last,
  onUp,
  onDown,
  onRemove,
}: {
  item: PlaylistItem;
  channelId: string | null;
  first: boolean;
  last: boolean;
  onUp: () => void;
  onDown: () => void;
  onRemove: () => void;
}) {
  const adder = useUserName(item.addedBy);
  return (
    <LibraryItem
      media={item.media}
      channelId={channelId}
      meta={item.media.subtitle ?? (adder ? `door ${adder}` : null)}
      extra={
        <>
          <Menu.Separator className="menu-separator" />
          <Menu.Item className="menu-item" disabled={first} onSelect={onUp}>
            Omhoog
          </Menu.Item>
          <Menu.Item className="menu-item" disabled={last} onSelect={onDown}>
            Omlaag
          </Menu.Item>
          <Menu.Item className="menu-item menu-item-danger" onSelect={onRemove}>
            Van de lijst halen
          </Menu.Item>
        </>
      }
    />
  );
}

function RenameForm({ list, onDone }: { list: PlaylistWithItems; onDone: () => void }) {
  const [name, setName] = useState(list.name);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <form
      className="lib-newlist"
      onSubmit={async (e) => {
        e.preventDefault();
        const value = newListName(name);
        if (value === '' || value === list.name) return onDone();
        setBusy(true);
        try {
          storeList(
            await api('playlists.rename', { params: { id: list.id }, body: { name: value } }),
          );
          void invalidateRoute(queryClient, 'playlists.list');
          onDone();
        } catch (err) {
          setError(failureMessage(err));
        } finally {
          setBusy(false);
        }
      }}
    >
      <input
        className="field-input"
        autoFocus
        maxLength={limits.playlistNameMax}
        aria-label="Nieuwe naam van de lijst"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === 'Escape' && onDone()}
      />
      <Button type="submit" className="btn btn-primary btn-small" busy={busy}>
        Bewaren
      </Button>
      <FormError message={error} />
    </form>
  );
}

/** "Zet op een lijst": puts the waiting items on a chosen or a new playlist. */
export function AddToListDialog() {
  const waiting = useStore(libraryStore, (s) => s.addToList);
  return waiting === null ? null : <AddToList waiting={waiting} />;
}

function AddToList({ waiting }: { waiting: ListCandidates }) {
  const lists = useApiQuery('playlists.list');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const close = () => libraryStore.setState({ addToList: null });
  const n = waiting.items.length;

  const addTo = async (list: { id: string; name: string; itemCount: number }) => {
    const room = Math.max(0, limits.playlistItemsMax - list.itemCount);
    const kept = waiting.items.slice(0, room);
    if (kept.length === 0) return setError(playlistFullText(list.name));
    setBusy(list.id);
    setError(null);
    try {
      let answer: PlaylistWithItems | null = null;
      for (let i = 0; i < kept.length; i += BATCH_MAX)
        answer = await api('playlists.addItems', {
          params: { id: list.id },
          body: { items: kept.slice(i, i + BATCH_MAX) },
        });
      if (answer) storeList(answer);
      void invalidateRoute(queryClient, 'playlists.list');
      close();
      toast.success({
        ...onListText(list.name, n - kept.length),
        action: {
          label: 'Bekijken',
          run: () => libraryStore.setState({ tab: 'lijsten', listId: list.id }),
        },
      });
    } catch (e) {
      setError(failureMessage(e));
    } finally {
      setBusy(null);
    }
  };

  return (
    <SmallDialog
      open
      onClose={close}
      title="Zet op een lijst"
      description={n === 1 && waiting.title ? waiting.title : `${n} items`}
    >
      {creating ? (
        <NewListForm onCancel={() => setCreating(false)} onCreated={(list) => void addTo(list)} />
      ) : (
        <Button className="btn btn-secondary btn-small" onClick={() => setCreating(true)}>
          Nieuwe lijst
        </Button>
      )}
      {lists.isPending ? (
        <Placeholder label="Lijsten laden" bars={2} />
      ) : lists.isError ? (
        <ErrorBlock error={lists.error} onRetry={() => void lists.refetch()} />
      ) : lists.data.playlists.length === 0 ? (
        <p className="lib-note">Er zijn nog geen lijsten. Maak hierboven de eerste.</p>
      ) : (
        <ul className="lib-list">
          {lists.data.playlists.map((p) => (
            <li key={p.id}>
              <Button className="lib-item" busy={busy === p.id} onClick={() => void addTo(p)}>
                <span className="lib-item-text">
                  <span className="lib-item-title">{p.name}</span>
                  <span className="lib-item-meta">
                    {p.itemCount === 1 ? '1 item' : `${p.itemCount} items`}
                  </span>
                </span>
              </Button>
            </li>
          ))}
        </ul>
      )}
      <FormError message={error} />
    </SmallDialog>
  );
}

/** "Spotify of de rest, niet allebei". */
export function MixedDialog() {
  const mixed = useStore(libraryStore, (s) => s.mixed);
  const [busy, setBusy] = useState(false);
  if (mixed === null) return null;
  const close = () => libraryStore.setState({ mixed: null });
  const playlist = mixed.kind === 'playlist';
  return (
    <ConfirmDialog
      open
      title="Spotify of de rest, niet allebei"
      description={
        playlist
          ? 'Spotify mag niet in één wachtrij met video of andere muziek, en deze lijst past niet bij wat er nu op het podium staat. Wil je het podium vervangen door deze lijst? Wat er nu speelt en de wachtrij gaan eraf, voor iedereen.'
          : 'Spotify mag niet in één wachtrij met video of andere muziek. Wil je het podium leegmaken en hiermee beginnen? Wat er nu speelt en de wachtrij gaan eraf, voor iedereen.'
      }
      confirm={playlist ? 'Vervangen en afspelen' : 'Leegmaken en afspelen'}
      busy={busy}
      onClose={close}
      onConfirm={async () => {
        setBusy(true);
        try {
          if (mixed.kind === 'playlist')
            await loadPlaylist(mixed.channelId, mixed.playlistId, 'replace', mixed.shuffle);
          else await playList(mixed.channelId, mixed.items);
        } finally {
          setBusy(false);
          close();
        }
      }}
    />
  );
}
