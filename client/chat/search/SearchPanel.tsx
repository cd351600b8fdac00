import { excerpt, EXCERPT_SEARCH, type Message } from '@jabberden/contract';
import { useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { failureText } from '../../core/api/index.ts';
import { useApiPagedQuery } from '../../core/api/query.ts';
import { channelsStore, usersStore } from '../../core/stores/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { CloseIcon } from '../../core/ui/icons.tsx';
import { useNow } from '../../core/ui/time.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import { displayNameOf, FORMER_MEMBER } from '../../core/members/names.ts';
import { DELETED_TEXT } from '../timeline/MessageRow.tsx';
import {
  firstPage,
  highlight,
  nextPage,
  noResultsText,
  resultTime,
  scopeLabel,
  SEARCH_DELAY_MS,
  SEARCH_FRESH_MS,
  SEARCH_TEXTS,
  searchTerm,
  type SearchInput,
} from './rules.ts';
import { focusComposer } from './focus.ts';
import { SearchNavigationContext } from './navigation.ts';
import { search, searchStore, type SearchScope } from './store.ts';

let focusedAt = 0;

/** The search panel for the open channel. */
export function SearchPanel({
  channelId,
  channelName,
}: {
  channelId: string;
  channelName: string;
}) {
  const query = useStore(searchStore, (s) => s.query);
  const scope = useStore(searchStore, (s) => s.scope);
  const focusAt = useStore(searchStore, (s) => s.focusAt);
  const field = useRef<HTMLInputElement>(null);

  // Only a new request takes the focus: a panel drawn again for another channel leaves it be.
  useEffect(() => {
    if (focusAt === focusedAt) return;
    focusedAt = focusAt;
    field.current?.focus();
  }, [focusAt]);

  const close = () => {
    search.close();
    focusComposer(channelId);
  };

  return (
    <aside
      className="search-panel"
      aria-label={SEARCH_TEXTS.panel}
      onKeyDown={(e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        close();
      }}
    >
      <header className="search-head">
        <h2 className="search-title">{SEARCH_TEXTS.heading}</h2>
        <button type="button" className="icon-btn" aria-label={SEARCH_TEXTS.close} onClick={close}>
          <CloseIcon size={16} />
        </button>
      </header>
      <input
        ref={field}
        type="search"
        className="field-input search-field"
        aria-label={SEARCH_TEXTS.field}
        placeholder={SEARCH_TEXTS.placeholder}
        value={query}
        onChange={(e) => search.setQuery(e.target.value)}
      />
      <div className="search-scope" role="group" aria-label="Zoeken in">
        <ScopeButton scope="channel" current={scope}>
          {scopeLabel(channelName)}
        </ScopeButton>
        <ScopeButton scope="all" current={scope}>
          {SEARCH_TEXTS.all}
        </ScopeButton>
      </div>
      <Results query={query} scope={scope} channelId={channelId} channelName={channelName} />
    </aside>
  );
}

function ScopeButton({
  scope,
  current,
  children,
}: {
  scope: SearchScope;
  current: SearchScope;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="search-scope-option"
      aria-pressed={scope === current}
      onClick={() => search.setScope(scope)}
    >
      {children}
    </button>
  );
}

/** The term a while after the last keystroke; the first one at once. */
function useSettledTerm(query: string): string | null {
  const [term, setTerm] = useState(() => searchTerm(query));
  useEffect(() => {
    const timer = setTimeout(() => setTerm(searchTerm(query)), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query]);
  return term;
}

function Results({
  query,
  scope,
  channelId,
  channelName,
}: {
  query: string;
  scope: SearchScope;
  channelId: string;
  channelName: string;
}) {
  const term = useSettledTerm(query);
  const now = useNow();
  const input = firstPage(term ?? '', scope, channelId);
  const pages = useApiPagedQuery('messages.search', input, {
    nextInput: (last, lastInput) => nextPage(last, lastInput as SearchInput),
    enabled: term !== null,
    staleTime: SEARCH_FRESH_MS,
  });

  const results = pages.data?.pages.flatMap((p) => p.results) ?? [];

  const more = () => {
    pages.fetchNextPage().then(
      (r) => r.isFetchNextPageError && toast.error({ failure: r.error }),
      () => {},
    );
  };

  let body: ReactNode;
  if (term === null) {
    body = (
      <div className="search-note">
        <p className="search-note-title">{SEARCH_TEXTS.hintTitle}</p>
        <p>{SEARCH_TEXTS.hint}</p>
      </div>
    );
  } else if (pages.isPending && pages.fetchStatus !== 'idle') {
    body = (
      <div
        className="search-loading"
        role="status"
        aria-label={SEARCH_TEXTS.loading}
        aria-busy="true"
      >
        <div className="search-placeholder" />
        <div className="search-placeholder" />
        <div className="search-placeholder" />
      </div>
    );
  } else if (results.length === 0 && pages.isError) {
    body = (
      <div className="search-note" role="alert">
        <p className="search-note-title">{SEARCH_TEXTS.failedTitle}</p>
        <p>{failureText(pages.error)}</p>
        <Button className="btn btn-secondary btn-small" onClick={() => void pages.refetch()}>
          {SEARCH_TEXTS.retry}
        </Button>
      </div>
    );
  } else if (results.length === 0) {
    body = (
      <div className="search-note">
        <p className="search-note-title">{SEARCH_TEXTS.noneTitle}</p>
        <p>{noResultsText(term, scope, channelName)}</p>
      </div>
    );
  } else {
    body = (
      <>
        <ul className="search-list">
          {results.map((message) => (
            <ResultRow key={message.id} message={message} term={term} scope={scope} now={now} />
          ))}
        </ul>
        {pages.hasNextPage && (
          <Button
            className="btn btn-secondary btn-small search-more"
            busy={pages.isFetchingNextPage}
            onClick={more}
          >
            {SEARCH_TEXTS.more}
          </Button>
        )}
      </>
    );
  }
  return (
    <section className="search-results" aria-label={SEARCH_TEXTS.results}>
      {body}
    </section>
  );
}

function ResultRow({
  message,
  term,
  scope,
  now,
}: {
  message: Message;
  term: string;
  scope: SearchScope;
  now: number;
}) {
  const nav = useContext(SearchNavigationContext);
  const users = useStore(usersStore, (s) => s.users);
  const channelName = useStore(channelsStore, (s) =>
    Object.hasOwn(s.channels, message.channelId) ? s.channels[message.channelId]!.name : null,
  );
  const author = message.authorId === null ? FORMER_MEMBER : displayNameOf(users, message.authorId);
  const text = message.deleted ? null : excerpt(message.content, EXCERPT_SEARCH);

  const choose = () => {
    if (searchStore.getState().covering) {
      search.close();
      focusComposer(message.channelId);
    }
    nav.showChat();
    nav.jump(message.channelId, message.id);
    nav.go(message.channelId);
  };

  return (
    <li>
      <button type="button" className="search-result" onClick={choose}>
        <span className="search-meta">
          {scope === 'all' && channelName !== null && (
            <span className="search-channel">#{channelName}</span>
          )}
          <span className="search-author">{author}</span>
          <time dateTime={new Date(message.createdAt).toISOString()}>
            {resultTime(message.createdAt, now)}
          </time>
        </span>
        <span className="search-content">
          {text === null ? (
            <em>{DELETED_TEXT}</em>
          ) : text === '' ? (
            SEARCH_TEXTS.attachment
          ) : (
            highlight(text, term).map((piece, i) =>
              piece.marked ? <mark key={i}>{piece.text}</mark> : piece.text,
            )
          )}
        </span>
      </button>
    </li>
  );
}
