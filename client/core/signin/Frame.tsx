import type { ReactNode } from 'react';
import { Wordmark } from '../ui/Logo.tsx';
import { useSession } from '../session/index.ts';
import { Goat } from './Goat.tsx';
import { hostName, useServiceMeta } from './meta.ts';

function Poster() {
  return (
    <aside className="so-poster" aria-hidden="true">
      <Wordmark size={28} />
      <Goat className="so-goat" />
      <p className="so-slogan">
        <span>Slap lullen.</span>
        <span>
          Samen <span className="so-slogan-mark">kijken.</span>
        </span>
      </p>
    </aside>
  );
}

function MetaWarning({ host }: { host: string }) {
  const meta = useServiceMeta();
  if (!meta.isError) return null;
  return (
    <div className="so-warning" role="alert">
      <span>{host} geeft geen antwoord. Check je internet.</span>
      <button
        type="button"
        className="btn btn-secondary btn-small"
        disabled={meta.isFetching}
        onClick={() => void meta.refetch()}
      >
        {meta.isFetching ? 'Even kijken…' : 'Opnieuw proberen'}
      </button>
    </div>
  );
}

/** The frame every signed-out screen shares: poster, column with title, content and host name. */
export function SignedOutFrame({
  screen,
  title,
  subtitle,
  children,
}: {
  screen: string;
  title: string;
  subtitle: string;
  children: ReactNode;
}) {
  const host = hostName(useSession((s) => s.server));
  return (
    <div className="so-frame" data-screen={screen}>
      <div className="so-drag" data-drag-region />
      <Poster />
      <main className="so-main">
        <div className="so-column">
          <header className="so-head">
            <h1 className="so-title">{title}</h1>
            <p className="so-subtitle">{subtitle}</p>
          </header>
          <MetaWarning host={host} />
          {children}
          <p className="so-host">{host}</p>
        </div>
      </main>
    </div>
  );
}
