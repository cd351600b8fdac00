import { CLIENT_VERSION } from '../config.ts';
import { modules } from '../modules/registry.tsx';
import { useSession } from '../session/index.ts';
import { LogoMark } from './Logo.tsx';

export function outdatedSubtitle(version: string, minClientVersion: string | null): string {
  return minClientVersion === null
    ? `Deze versie van Jabberden (${version}) is te oud voor de server.`
    : `Deze versie van Jabberden (${version}) is te oud voor de server, die minstens ${minClientVersion} vraagt.`;
}

export function OutdatedScreen() {
  const min = useSession((s) => s.outdated?.minClientVersion ?? null);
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
