import './account.css';
import { Password } from './Password.tsx';
import { Profile } from './Profile.tsx';
import { Sessions, SignOut } from './Sessions.tsx';

/** The settings section "Account": the own profile, password, login sessions, signing out. */
export function AccountSection() {
  return (
    <div className="acct">
      <Profile />
      <Password />
      <Sessions />
      <SignOut />
    </div>
  );
}
