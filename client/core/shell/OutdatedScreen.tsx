import { isOutdated } from '@jabberden/contract';
import { useEffect, useState } from 'react';
import { api } from '../api/index.ts';
import { CLIENT_VERSION } from '../config.ts';
import { modules } from '../modules/registry.tsx';
import { useSession } from '../session/index.ts';
import { LogoMark } from '../ui/Logo.tsx';

function outdatedSubtitle(version: string, minClientVersion: string | null): string {
  return minClientVersion === null
    ? `Deze versie van Jabberden (${version}) is te oud voor de server.`
    : `Deze versie van Jabberden (${version}) is te oud voor de server, die minstens ${minClientVersion} vraagt.`;
}

/**
 * The minimum to name: the service is asked again, since the stored one may come from a
 * snapshot taken before the service raised it. A minimum this version already meets is
 * no reason, and is not named.
 */
function useMinimumToName(): string | null {
  const stored = useSession((s) => s.outdated?.minClientVersion ?? null);
  const [fresh, setFresh] = useState<string | undefined>(undefined);
  useEffect(() => {
    let shown = true;
    api('meta.get').then(
      (meta) => shown && setFresh(meta.minClientVersion),
      () => {}, // the stored minimum stands
    );
    return () => {
      shown = false;
    };
  }, []);
  const min = fresh ?? stored;
  return min !== null && isOutdated(CLIENT_VERSION, min) ? min : null;
}

export function OutdatedScreen() {
  const min = useMinimumToName();
  const { UpdateControls } = modules.settings;
  return (
    <main className="center-screen" data-drag-region>
      <div className="card card-narrow outdated">
        <LogoMark size={56} />
        <h1 className="card-title">Tijd voor een nieuwe versie</h1>
        <p className="card-text">{outdatedSubtitle(CLIENT_VERSION, min)}</p>
        <UpdateControls />
      </div>
    </main>
  );
}
