import { Splash } from '../shell/Splash.tsx';
import { useAnnounceReady } from './announce.ts';

/** The first screen, drawn before the rest of the client has been read. */
export function Boot() {
  useAnnounceReady();
  return <Splash />;
}
