import type { Presence, User } from '@jabberden/contract';
import { useStore } from 'zustand';
import { useKnownPresence } from '../members/index.ts';
import { channelsStore } from '../stores/channels.ts';
import { connectionStore } from '../stores/connection.ts';
import { usersStore } from '../stores/users.ts';
import { voiceRoomOf, voiceRoomsStore } from '../stores/voice.ts';
import { Avatar } from '../ui/Avatar.tsx';
import { SpeakerIcon } from '../ui/icons.tsx';
import { useNow } from '../ui/time.ts';
import { MemberRowActions } from './MemberRowActions.tsx';
import {
  memberLine,
  membersView,
  roleBadge,
  sectionHeading,
  type MemberSection,
} from './members.ts';

interface RowProps {
  user: User;
  presence: Presence | undefined;
  /** the channel whose voice room the member sits in */
  voiceChannelName: string | null;
  now: number;
}

function MemberRow({ user, presence, voiceChannelName, now }: RowProps) {
  const online = presence?.online === true;
  const line = memberLine(user, presence, voiceChannelName, now);
  const badge = roleBadge(user);
  return (
    <li className={online ? 'member-row' : 'member-row dimmed'}>
      <MemberRowActions user={user}>
        <div className="member-main">
          {/* The voice session marks speakers straight on elements that carry their user id. */}
          <span className="member-avatar" data-speaker-id={user.id}>
            <Avatar name={user.displayName} url={user.avatarUrl} size={32} />
            <span
              className={online ? 'presence-dot presence-online' : 'presence-dot'}
              role="img"
              aria-label={online ? 'Online' : 'Offline'}
            />
          </span>
          <span className="member-text">
            <span className="member-name-line">
              <span className="member-name">{user.displayName}</span>
              {badge && <span className={`role-badge role-${user.role}`}>{badge}</span>}
            </span>
            <span className={`member-line member-line-${line.kind}`}>
              {line.kind === 'voice' && <SpeakerIcon size={13} />}
              {line.text}
            </span>
          </span>
        </div>
      </MemberRowActions>
    </li>
  );
}

interface SectionProps {
  section: MemberSection;
  presence: Record<string, Presence>;
  voiceName: (userId: string) => string | null;
  now: number;
}

function Section({ section, presence, voiceName, now }: SectionProps) {
  const heading = sectionHeading(section);
  return (
    <section className="members-section" aria-label={heading.label}>
      <h3 className="members-heading" aria-hidden="true">
        {heading.text}
      </h3>
      <ul className="members-list">
        {section.members.map((u) => (
          <MemberRow
            key={u.id}
            user={u}
            presence={presence[u.id]}
            voiceChannelName={voiceName(u.id)}
            now={now}
          />
        ))}
      </ul>
    </section>
  );
}

/** Everyone in the group, online first, with where they are or when they were last seen. */
export function MembersPanel() {
  const users = useStore(usersStore, (s) => s.users);
  const presence = useKnownPresence();
  const synced = useStore(connectionStore, (s) => s.synced);
  const rooms = useStore(voiceRoomsStore, (s) => s.rooms);
  const channels = useStore(channelsStore, (s) => s.channels);
  // Service time, as `lastSeenAt` is; moved on every minute so "Gezien …" stays true.
  const now = useNow();
  const view = membersView(users, presence, synced);

  if (view.state === 'loading') {
    return (
      <div className="members-loading" role="status" aria-busy="true" aria-label="Leden laden">
        {[64, 48, 72].map((w) => (
          <span key={w} className="members-loading-row">
            <span className="members-loading-round" />
            <span className="members-loading-bar" style={{ width: `${w}%` }} />
          </span>
        ))}
      </div>
    );
  }
  if (view.state === 'empty') return <p className="members-empty">Nog niemand hier</p>;
  const voiceName = (userId: string) => {
    const id = voiceRoomOf(rooms, userId);
    return id === null ? null : (channels[id]?.name ?? null);
  };
  return (
    <div className="members">
      {view.sections.map((s) => (
        <Section key={s.title} section={s} presence={presence} voiceName={voiceName} now={now} />
      ))}
    </div>
  );
}
