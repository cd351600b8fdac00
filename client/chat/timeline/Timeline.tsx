import type { Actor, User } from '@jabberden/contract';
import {
  forwardRef,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import {
  Virtuoso,
  type FollowOutput,
  type ListProps,
  type ItemProps,
  type VirtuosoHandle,
} from 'react-virtuoso';
import { useStore } from 'zustand';
import { ApiError, failureText } from '../../core/api/index.ts';
import { meOf, useSession } from '../../core/session/index.ts';
import { channelsStore, usersStore } from '../../core/stores/index.ts';
import { Button } from '../../core/ui/Button.tsx';
import { LogoMark } from '../../core/ui/Logo.tsx';
import { Placeholder } from '../../core/ui/Placeholder.tsx';
import { useNow } from '../../core/ui/time.ts';
import { toast } from '../../core/ui/toast/toasts.ts';
import { BOTTOM_SLACK_PX } from '../channels/reading.ts';
import {
  currentRange,
  EMPTY_HISTORY,
  messagesIn,
  newestStored,
  type PendingSend,
  type Range,
} from '../history/index.ts';
import { timelineSignals } from '../seams.ts';
import { TimelineDepsContext, useTimelineDeps, type TimelineDeps } from './deps.ts';
import { newerBadge } from './format.ts';
import { MessageRow, type RowContext } from './MessageRow.tsx';
import { pageDeps } from './pageDeps.ts';
import {
  buildRows,
  freshIndex,
  isLiveRange,
  newerCount,
  newestShown,
  nextIndex,
  planJump,
  startPosition,
  unreadPointOf,
  type IndexState,
  type Row,
} from './rows.ts';
import { useListReading } from './useReading.ts';
import './timeline.css';

// A channel's message history as a virtualised list: its anchor and paging at both ends,
// jumps, the unread divider, "Naar het nieuwste" and the member's reading.

/** How long a jumped-to row stays lit. */
const HIGHLIGHT_MS = 1600;
/** The newest page counts as fresh this long while the channel is live. */
const NEWEST_FRESH_MS = 60_000;
const NOT_THERE = 'Dat bericht is er niet (meer).';

const NO_PENDING: readonly PendingSend[] = [];
/** When each channel's newest page last arrived. */
const newestAt = new Map<string, number>();

type LoadState = 'idle' | 'loading' | 'failed';

interface ListContext {
  label: string;
  header: ReactNode;
  footer: ReactNode;
}

const ListFrame = forwardRef<HTMLDivElement, ListProps & { context: ListContext }>(
  function ListFrame({ context, ...props }, ref) {
    return <div {...props} ref={ref} role="list" aria-label={context.label} />;
  },
);
const ItemFrame = ({
  context: _context,
  item: _item,
  ...props
}: ItemProps<Row> & { context: ListContext }) => <div {...props} role="listitem" />;
const HeaderFrame = ({ context }: { context: ListContext }) => <>{context.header}</>;
const FooterFrame = ({ context }: { context: ListContext }) => <>{context.footer}</>;
const frames = { List: ListFrame, Item: ItemFrame, Header: HeaderFrame, Footer: FooterFrame };

const reducedMotion = () =>
  typeof window.matchMedia === 'function' &&
  window.matchMedia('(prefers-reduced-motion: reduce)').matches;

const nextFrame = (run: () => void) => requestAnimationFrame(run);

export function Timeline({ channelId, deps = pageDeps }: { channelId: string; deps?: TimelineDeps }) {
  return (
    <TimelineDepsContext.Provider value={deps}>
      {/* A fresh view per channel: its own anchor, unread point and position. */}
      <TimelineView key={channelId} channelId={channelId} />
    </TimelineDepsContext.Provider>
  );
}

interface View {
  anchor: string | null;
  /** Raised by every change of the anchor the timeline makes itself. */
  version: number;
  /** Asked for the end ("Naar het nieuwste", a send): start at the last row, not the divider. */
  toEnd?: boolean;
}

function TimelineView({ channelId }: { channelId: string }) {
  const deps = useTimelineDeps();
  const { history } = deps;
  const [view, setView] = useState<View>({ anchor: null, version: 0 });
  const [unreadPoint, setUnreadPoint] = useState(() => unreadPointOf(deps.readState(channelId)));
  const [newest, setNewest] = useState<{ state: LoadState; error: unknown }>({
    state: 'idle',
    error: null,
  });
  const [older, setOlder] = useState<LoadState>('idle');
  const [newer, setNewer] = useState<LoadState>('idle');
  const [atBottom, setAtBottom] = useState(false);
  const [remembered, setRemembered] = useState<string | null>(null);
  const [highlighted, setHighlighted] = useState<string | null>(null);

  const entry = useStore(history.store, (s) =>
    Object.hasOwn(s.channels, channelId) ? s.channels[channelId]! : EMPTY_HISTORY,
  );
  const pending = useStore(history.store, (s) =>
    Object.hasOwn(s.pending, channelId) ? s.pending[channelId]! : NO_PENDING,
  );
  const jump = useStore(history.store, (s) => s.jump);
  const users = useStore(usersStore, (s) => s.users);
  const channel = useStore(channelsStore, (s) =>
    Object.hasOwn(s.channels, channelId) ? s.channels[channelId] : undefined,
  );
  const meId = useSession((s) => meOf(s)?.id ?? null);
  const role = useSession((s) => meOf(s)?.role ?? null);
  const now = useNow();

  const range: Range | null = currentRange(entry.ranges, view.anchor);
  const live = isLiveRange(range);
  const shown = useMemo(
    () => (range ? messagesIn(entry.messages, range) : []),
    [entry.messages, range],
  );
  const showPending = view.anchor === null || live;
  const rows = useMemo(
    () =>
      buildRows({
        messages: shown,
        pending: showPending ? pending : NO_PENDING,
        meId,
        unreadPoint,
        atStart: range?.atStart ?? false,
      }),
    [shown, showPending, pending, meId, unreadPoint, range],
  );
  const keys = useMemo(() => rows.map((r) => r.key), [rows]);

  // The first item index follows the rows; a new anchor or version starts it over.
  const viewKey = `${view.anchor ?? ''}|${view.version}`;
  const [indexed, setIndexed] = useState<{ viewKey: string; state: IndexState }>(() => ({
    viewKey,
    state: freshIndex(keys),
  }));
  let current = indexed;
  if (indexed.viewKey !== viewKey)
    current = { viewKey, state: freshIndex(keys, indexed.state.rebuild + 1) };
  else if (indexed.state.keys !== keys) current = { viewKey, state: nextIndex(indexed.state, keys) };
  if (current !== indexed) setIndexed(current);
  const listKey = `${viewKey}|${current.state.rebuild}`;

  // Where the list starts is decided once per view and rebuild.
  const start = useRef<{ key: string; at: ReturnType<typeof startPosition> } | null>(null);
  if (start.current?.key !== listKey)
    start.current = { key: listKey, at: startPosition(rows, view.anchor, view.toEnd) };

  const list = useRef<VirtuosoHandle>(null);
  const latest = useRef({ rows, range, live, view });
  latest.current = { rows, range, live, view };
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => void (alive.current = false);
  }, []);

  useEffect(() => history.observe(channelId), [history, channelId]);

  const loadNewest = useCallback(
    (force: boolean) => {
      const at = newestAt.get(channelId);
      if (!force && history.isLive(channelId) && at !== undefined && Date.now() - at < NEWEST_FRESH_MS)
        return;
      setNewest({ state: 'loading', error: null });
      history.loadNewest(channelId).then(
        () => {
          newestAt.set(channelId, Date.now());
          if (alive.current) setNewest({ state: 'idle', error: null });
        },
        (error: unknown) => {
          if (alive.current) setNewest({ state: 'failed', error });
        },
      );
    },
    [history, channelId],
  );

  // At the live end the newest page is wanted; after a reconnect the end is no longer live,
  // and asking again shares the history's own fetch (and holds off paging forward meanwhile).
  useEffect(() => {
    if (view.anchor === null) loadNewest(false);
  }, [view.anchor, view.version, live, loadNewest]);

  const loadOlder = () => {
    const first = shown[0];
    if (!range || range.atStart || older === 'loading' || !first) return;
    setOlder('loading');
    history.loadPage(channelId, { kind: 'before', cursor: first.id }).then(
      () => alive.current && setOlder('idle'),
      () => alive.current && setOlder('failed'),
    );
  };
  const loadNewer = () => {
    const last = shown[shown.length - 1];
    if (!range || range.to === null || newer === 'loading' || newest.state === 'loading' || !last)
      return;
    setNewer('loading');
    history.loadPage(channelId, { kind: 'after', cursor: last.id }).then(
      () => alive.current && setNewer('idle'),
      () => alive.current && setNewer('failed'),
    );
  };

  const highlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const highlight = useCallback((id: string) => {
    setHighlighted(id);
    if (highlightTimer.current !== null) clearTimeout(highlightTimer.current);
    highlightTimer.current = setTimeout(() => {
      highlightTimer.current = null;
      if (alive.current) setHighlighted(null);
    }, HIGHLIGHT_MS);
  }, []);
  useEffect(() => () => {
    if (highlightTimer.current !== null) clearTimeout(highlightTimer.current);
  }, []);

  const scrollCentred = useCallback((index: number) => {
    const go = () => list.current?.scrollToIndex({ index, align: 'center' });
    go();
    // Once more after late layout (images, fonts), so the row stays where it was put.
    nextFrame(() => nextFrame(go));
  }, []);

  const jumpSeq = useRef(0);
  const jumpTo = useCallback(
    (messageId: string) => {
      const { rows: nowRows, range: nowRange } = latest.current;
      const plan = planJump(history.history(channelId), nowRange, nowRows, messageId);
      if (plan.kind !== 'load') {
        highlight(messageId);
        if (plan.kind === 'scroll') scrollCentred(plan.index);
        else setView((v) => ({ anchor: messageId, version: v.version + 1 }));
        return;
      }
      const previous = latest.current.view.anchor;
      const seq = ++jumpSeq.current;
      setView((v) => ({ anchor: messageId, version: v.version + 1 }));
      highlight(messageId);
      history.loadPage(channelId, { kind: 'around', target: messageId }).catch((error: unknown) => {
        if (!alive.current || seq !== jumpSeq.current) return;
        setView((v) => ({ anchor: previous, version: v.version + 1 }));
        toast.error({
          title: error instanceof ApiError && error.code === 'not_found' ? NOT_THERE : failureText(error),
        });
      });
    },
    [history, channelId, highlight, scrollCentred],
  );

  // A jump request for this channel is taken as soon as it is seen, also one made before.
  useEffect(() => {
    if (jump?.channelId !== channelId) return;
    const taken = history.takeJump(channelId);
    if (taken) jumpTo(taken.messageId);
  }, [jump, channelId, history, jumpTo]);

  const goToEnd = useCallback(() => {
    if (latest.current.live) {
      nextFrame(() => list.current?.scrollToIndex({ index: 'LAST', align: 'end' }));
    } else {
      setView((v) => ({ anchor: null, version: v.version + 1, toEnd: true }));
    }
  }, []);

  useEffect(
    () =>
      timelineSignals.sent.on((sentIn) => {
        if (sentIn !== channelId) return;
        setUnreadPoint(null);
        goToEnd();
      }),
    [channelId, goToEnd],
  );

  // The newest message seen at the live end's bottom; a jump away must not move it on.
  const seenNewest = useRef<string | null>(null);
  if (atBottom && live) seenNewest.current = newestShown(rows);
  const onAtBottom = (bottom: boolean) => {
    setAtBottom(bottom);
    if (!bottom && (atBottom || remembered === null))
      setRemembered(seenNewest.current ?? newestShown(latest.current.rows));
  };

  // A list that gets shorter (the composer grows) stays on its newest row when it was there.
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  useEffect(() => {
    if (!scroller || typeof ResizeObserver === 'undefined') return;
    const distance = () => scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight;
    let height = scroller.clientHeight;
    let near = distance() <= BOTTOM_SLACK_PX;
    const onScroll = () => void (near = distance() <= BOTTOM_SLACK_PX);
    const observer = new ResizeObserver(() => {
      const next = scroller.clientHeight;
      if (next < height && near) scroller.scrollTop = scroller.scrollHeight;
      else near = distance() <= BOTTOM_SLACK_PX;
      height = next;
    });
    scroller.addEventListener('scroll', onScroll, { passive: true });
    observer.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      observer.disconnect();
    };
  }, [scroller]);

  useListReading(deps, {
    channelId,
    liveEnd: live,
    atBottom: range !== null && atBottom,
    newestStored: live ? newestStored(entry.ranges, entry.messages) : null,
  });

  const byUsername = useMemo(() => {
    const map = new Map<string, User>();
    for (const u of Object.values(users)) map.set(u.username, u);
    return map;
  }, [users]);
  const actor: Actor | null = meId !== null && role !== null ? { id: meId, role } : null;
  const rowCtx = useMemo<RowContext>(
    () => ({ channelId, meId, actor, users, byUsername, highlighted, now, onJump: jumpTo }),
    // `actor` is rebuilt each render from the two values below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [channelId, meId, role, users, byUsername, highlighted, now, jumpTo],
  );

  const name = channel?.name ?? '';
  const label = `Berichten in #${name}`;

  if (range === null) {
    const failed = newest.state === 'failed' && entry.messages.length === 0 && view.anchor === null;
    return (
      <div className="tl">
        {failed ? (
          <div className="tl-failed" role="alert">
            <h2 className="tl-failed-title">De berichten komen niet binnen</h2>
            <p>{failureText(newest.error)}</p>
            <Button className="btn btn-secondary" onClick={() => loadNewest(true)}>
              Opnieuw proberen
            </Button>
          </div>
        ) : (
          <div className="tl-first-load">
            <Placeholder label="Berichten laden" bars={5} />
          </div>
        )}
      </div>
    );
  }

  const header = range.atStart ? (
    <Intro name={name} topic={channel?.topic ?? ''} empty={shown.length === 0} />
  ) : (
    <LoadingEdge failed={older === 'failed'} text="De oudere berichten laden niet." onRetry={loadOlder} />
  );
  const footer = live ? (
    <div className="tl-end-spacer" />
  ) : (
    <LoadingEdge failed={newer === 'failed'} text="De nieuwere berichten laden niet." onRetry={loadNewer} />
  );

  const followOutput: FollowOutput = (isAtBottom) =>
    latest.current.live && isAtBottom ? (reducedMotion() ? 'auto' : 'smooth') : false;
  const badge = newerBadge(newerCount(entry.messages, remembered, meId));

  return (
    <div className="tl">
      <Virtuoso<Row, ListContext>
        key={listKey}
        ref={list}
        className="tl-list"
        data={rows}
        context={{ label, header, footer }}
        components={frames}
        firstItemIndex={current.state.index}
        initialTopMostItemIndex={
          // The list measures the rows it has not shown yet on the way: 'LAST' lands at the end.
          start.current.at?.align === 'end' ? { index: 'LAST', align: 'end' } : (start.current.at ?? 0)
        }
        computeItemKey={(_, row) => row.key}
        itemContent={(_, row) => <MessageRow row={row} ctx={rowCtx} />}
        alignToBottom
        followOutput={followOutput}
        atBottomThreshold={BOTTOM_SLACK_PX}
        atBottomStateChange={onAtBottom}
        startReached={loadOlder}
        endReached={loadNewer}
        increaseViewportBy={{ top: 800, bottom: 400 }}
        scrollerRef={(el) => setScroller(el instanceof HTMLElement ? el : null)}
      />
      {(!atBottom || !live) && (
        <button type="button" className="tl-newest" onClick={goToEnd}>
          Naar het nieuwste
          {badge !== null && <span className="tl-newest-badge">{badge}</span>}
        </button>
      )}
    </div>
  );
}

/** An end of the list that is still loading, or that failed to with a way to try again. */
function LoadingEdge({ failed, text, onRetry }: { failed: boolean; text: string; onRetry: () => void }) {
  return failed ? (
    <div className="tl-edge" role="alert">
      <span>{text}</span>
      <Button className="btn btn-secondary btn-small" onClick={onRetry}>
        Opnieuw proberen
      </Button>
    </div>
  ) : (
    <div className="tl-edge">
      <Placeholder bars={3} />
    </div>
  );
}

function Intro({ name, topic, empty }: { name: string; topic: string; empty: boolean }) {
  const text = topic !== '' ? topic : empty ? 'Stuur het eerste bericht of deel een filmpje met de groep.' : null;
  return (
    <div className="tl-intro" data-timeline-start="">
      {empty && <LogoMark size={40} />}
      <h2 className="tl-intro-name">#{name}</h2>
      {text !== null && <p className="tl-intro-topic">{text}</p>}
    </div>
  );
}
