import { useEffect } from 'react';
import { matchRoutes, navigate } from '../routing/location.ts';
import { useLocationPath } from '../routing/useLocation.ts';
import { useSession } from '../session/index.ts';
import { LogoMark } from './Logo.tsx';

type Screen = 'signIn' | 'register' | 'reset';

const ROUTES: ReadonlyArray<{ path: string; screen: Screen }> = [
  { path: '/', screen: 'signIn' },
  { path: '/register', screen: 'register' },
  { path: '/register/:code', screen: 'register' },
  { path: '/reset', screen: 'reset' },
  { path: '/reset/:token', screen: 'reset' },
];

const TITLES: Record<Screen, string> = {
  signIn: 'Inloggen',
  register: 'Account maken',
  reset: 'Nieuw wachtwoord',
};

const PENDING: Record<Screen, string> = {
  signIn: 'Hier komt het inlogformulier: je gebruikersnaam of e-mailadres en je wachtwoord.',
  register: 'Hier komt het formulier om met je uitnodiging een account te maken.',
  reset: 'Hier komt het formulier om met je herstellink een nieuw wachtwoord te kiezen.',
};

function hostOf(origin: string): string {
  try {
    return new URL(origin).host;
  } catch {
    return origin;
  }
}

/** The screens before signing in; any other location goes back to `/`. */
export function SignedOutRoutes() {
  const path = useLocationPath();
  const match = matchRoutes(ROUTES, path);
  const notice = useSession((s) => (s.auth.phase === 'signedOut' ? s.auth.notice : null));
  const server = useSession((s) => s.server);

  useEffect(() => {
    if (!match) navigate('/', { replace: true });
  }, [match]);
  if (!match) return null;

  const screen = match.route.screen;
  const given = match.params.code ?? match.params.token ?? null;
  return (
    <main className="center-screen signed-out" data-drag-region>
      <div className="card card-narrow" data-screen={screen}>
        <div className="card-brand">
          <LogoMark size={44} />
          <div>
            <h1 className="card-title">{TITLES[screen]}</h1>
            <p className="card-subtle">{hostOf(server)}</p>
          </div>
        </div>
        {notice && (
          <p className="notice" role="status">
            {notice}
          </p>
        )}
        <div className="pending">
          <p className="pending-text">{PENDING[screen]}</p>
          {given && (
            <p className="pending-text">
              {screen === 'register' ? 'Uitnodiging' : 'Herstelcode'}: <code>{given}</code>
            </p>
          )}
        </div>
        <nav className="card-links" aria-label="Andere schermen">
          {screen !== 'signIn' && <a href="#/">Inloggen</a>}
          {screen !== 'register' && <a href="#/register">Ik heb een uitnodiging</a>}
          {screen !== 'reset' && <a href="#/reset">Ik heb een herstellink</a>}
        </nav>
      </div>
    </main>
  );
}
