import {
  lazy,
  Suspense,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useStore } from 'zustand';
import { composerRequests } from '../seams.ts';
import { search, searchStore } from './store.ts';
import './search.css';

// The panel's code loads the first time a search opens.
const SearchPanel = lazy(() =>
  import('./SearchPanel.tsx').then((m) => ({ default: m.SearchPanel })),
);

/** The panel sits beside the chat from this width of the two together; below it, over the chat. */
export const BESIDE_MIN_PX = 700;

/**
 * A channel's chat with the search panel beside it or over it. Over it, the chat takes no
 * input and is hidden from assistive technology, and a focus request for the composer
 * closes the panel instead.
 */
export function WithSearch({
  channelId,
  channelName,
  children,
}: {
  channelId: string;
  channelName: string;
  children: ReactNode;
}) {
  const open = useStore(searchStore, (s) => s.open);
  const ref = useRef<HTMLDivElement>(null);
  const [wide, setWide] = useState(true);
  const covering = open && !wide;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWide(el.getBoundingClientRect().width >= BESIDE_MIN_PX);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => search.setCovering(covering), [covering]);
  useEffect(() => () => search.setCovering(false), []);

  useEffect(
    () =>
      composerRequests.focus.on((id) => {
        if (id === channelId && searchStore.getState().covering) search.close();
      }),
    [channelId],
  );

  return (
    <div ref={ref} className={covering ? 'search-layout search-layout-over' : 'search-layout'}>
      <div className="search-chat" inert={covering} aria-hidden={covering || undefined}>
        {children}
      </div>
      {open && (
        <Suspense fallback={<div className="search-panel" aria-busy="true" />}>
          <SearchPanel channelId={channelId} channelName={channelName} />
        </Suspense>
      )}
    </div>
  );
}
