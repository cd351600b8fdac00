import './account.css';
import { SectionHead } from '../shell/SectionHead.tsx';
import { Password } from './Password.tsx';
import { Profile } from './Profile.tsx';
import { Sessions, SignOut } from './Sessions.tsx';

/** The settings section "Account": the own profile, password, login sessions, signing out. */
export function AccountSection() {
  return (
    <div className="acct">
      <SectionHead title="Account" text="Hoe de groep je ziet, en waar je bent ingelogd." />
      <Profile />
      <Password />
      <Sessions />
      <SignOut />
    </div>
  );
}
