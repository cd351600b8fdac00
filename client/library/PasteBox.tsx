import { recogniseLink, type LinkResolutionResult } from '@jabberden/contract';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { api } from '../core/api/index.ts';
import { bridge } from '../core/bridge/index.ts';
import { Placeholder } from '../core/ui/Placeholder.tsx';
import { toast } from '../core/ui/toast/toasts.ts';
import { ErrorBlock, LibraryItem } from './items.tsx';
import { libraryStore } from './state.ts';

// The paste box at the top of the library: what a pasted link is, and what it offers.

export const UNRECOGNISED =
  'Daar kan het podium niks mee. Plak een link naar een filmpje op Dumpert of YouTube, een nummer op SoundCloud of Spotify, of een YouTube-playlist.';

/** Lookups count as fresh this long and are not retried by themselves. */
const FRESH_MS = 10 * 60_000;

export type Classified =
  | { kind: 'none' }
  | { kind: 'unrecognised' }
  | { kind: 'spotify'; url: string }
  | { kind: 'youtube-list'; listId: string }
  | { kind: 'resolve'; url: string };

/** What the paste box does with a text before asking anybody. */
export function classify(text: string | null): Classified {
  if (text === null || text.trim() === '') return { kind: 'none' };
  const link = recogniseLink(text);
  if (link === null) return { kind: 'unrecognised' };
  if (link.provider === 'spotify') return { kind: 'spotify', url: link.url };
  if (link.provider === 'youtube-list') return { kind: 'youtube-list', listId: link.listId };
  return { kind: 'resolve', url: text.trim() };
}

export function PasteBox({ channelId }: { channelId: string | null }) {
  const pasted = useStore(libraryStore, (s) => s.pasted);
  const [text, setText] = useState(pasted ?? '');
  useEffect(() => setText(pasted ?? ''), [pasted]);
  const set = (value: string | null) =>
    libraryStore.setState({ pasted: value === null || value.trim() === '' ? null : value.trim() });
  return (
    <div className="lib-paste">
      <div className="lib-paste-field">
        <input
          className="field-input"
          placeholder="Plak een link"
          aria-label="Plak een video- of muzieklink"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              set(text);
            } else if (e.key === 'Escape' && pasted !== null) {
              e.preventDefault();
              set(null);
            }
          }}
          onPaste={(e) => {
            const value = e.clipboardData.getData('text');
            if (value.trim() === '') return;
            e.preventDefault();
            setText(value.trim());
            set(value);
          }}
        />
        {(pasted !== null || text !== '') && (
          <button
            type="button"
            className="tool-btn"
            onClick={() => {
              setText('');
              set(null);
            }}
          >
            Link wissen
          </button>
        )}
      </div>
      {pasted !== null && (
        <section className="lib-found" aria-label="Gevonden">
          <h3 className="lib-section-title">Gevonden</h3>
          <Found text={pasted} channelId={channelId} />
        </section>
      )}
    </div>
  );
}

function Found({ text, channelId }: { text: string; channelId: string | null }) {
  const c = classify(text);
  const url = c.kind === 'resolve' ? c.url : '';
  const query = useQuery<LinkResolutionResult>({
    queryKey: ['media.resolve', { body: { url } }],
    queryFn: ({ signal }) => api('media.resolve', { body: { url } }, { signal }),
    enabled: c.kind === 'resolve',
    staleTime: FRESH_MS,
    retry: false,
  });
  if (c.kind === 'none') return null;
  if (c.kind === 'unrecognised') return <p className="lib-note">{UNRECOGNISED}</p>;
  if (c.kind === 'spotify')
    return (
      <LinkOnly
        name="Spotify"
        url={c.url}
        reason="Spotify-nummers komen via je eigen Spotify-koppeling."
      />
    );
  if (c.kind === 'youtube-list')
    return <p className="lib-note">Dit is een YouTube-playlist. Die bekijken kan hier nog niet.</p>;
  if (query.isPending) return <Placeholder label="Link opzoeken" bars={2} />;
  if (query.isError) return <ErrorBlock error={query.error} onRetry={() => void query.refetch()} />;
  const r = query.data;
  switch (r.status) {
    case 'ok':
      return <LibraryItem media={r.media} channelId={channelId} startMs={r.startMs} size="card" />;
    case 'playlist':
      return (
        <p className="lib-note">Dit is een YouTube-playlist. Die bekijken kan hier nog niet.</p>
      );
    case 'link_only':
      return <LinkOnly name="Spotify" url={r.url} reason={r.reason} />;
    case 'unsupported':
      return <p className="lib-note">{r.reason}</p>;
  }
}

function LinkOnly({ name, url, reason }: { name: string; url: string; reason: string }) {
  return (
    <div className="lib-linkonly">
      <strong>Een {name}-link</strong>
      <p className="lib-note">{reason}</p>
      <button
        type="button"
        className="btn btn-secondary btn-small"
        onClick={() =>
          bridge.openWebAddress(url).catch((error: unknown) => toast.error({ failure: error }))
        }
      >
        Openen in {name}
      </button>
    </div>
  );
}
