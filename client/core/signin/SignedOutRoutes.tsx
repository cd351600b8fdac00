import { useRoute } from '../routing/useLocation.ts';
import { RegisterScreen } from './Register.tsx';
import { ResetScreen } from './Reset.tsx';
import { SignInScreen } from './SignIn.tsx';

type Screen = 'signIn' | 'register' | 'reset';

const ROUTES: ReadonlyArray<{ path: string; screen: Screen }> = [
  { path: '/', screen: 'signIn' },
  { path: '/register', screen: 'register' },
  { path: '/register/:code', screen: 'register' },
  { path: '/reset', screen: 'reset' },
  { path: '/reset/:token', screen: 'reset' },
];

/** The screens before signing in; any other location goes back to `/`. */
export function SignedOutRoutes() {
  const match = useRoute(ROUTES);
  if (!match) return null;

  const given = match.params.code ?? match.params.token ?? null;
  // A new code or token in the location starts its form afresh.
  switch (match.route.screen) {
    case 'signIn':
      return <SignInScreen />;
    case 'register':
      return <RegisterScreen key={given ?? ''} code={given} />;
    case 'reset':
      return <ResetScreen key={given ?? ''} token={given} />;
  }
}
