import './account.css';
import { permissionsFor, type Invite, type User } from '@jabberden/contract';
import { useMemo, useState, type FormEvent } from 'react';
import { useStore } from 'zustand';
import {
  apiKey,
  failureText,
  invalidateRoute,
  useApiMutation,
  useApiQuery,
  type ApiError,
} from '../api/index.ts';
import { changeUser, MemberActionsMenu, useKnownPresence } from '../members/index.ts';
import { queryClient } from '../query.ts';
import { meOf, useSession } from '../session/index.ts';
import { connectionStore } from '../stores/connection.ts';
import { usersStore } from '../stores/users.ts';
import { Avatar } from '../ui/Avatar.tsx';
import { Button } from '../ui/Button.tsx';
import { copyLink } from '../ui/clipboard.ts';
import { ConfirmDialog } from '../ui/dialogs.tsx';
import { useKeepFocus } from '../ui/focus.ts';
import { FormError } from '../ui/form.tsx';
import { CopyIcon } from '../ui/icons.tsx';
import { Placeholder } from '../ui/Placeholder.tsx';
import { useNow } from '../ui/time.ts';
import { toast } from '../ui/toast/toasts.ts';
import {
  DEFAULT_USES,
  DEFAULT_VALIDITY_HOURS,
  inviteLine,
  linkText,
  openInvites,
  USE_OPTIONS,
  VALIDITY_OPTIONS,
} from './invites.ts';
import { roleName, seenText, splitAccounts } from './members.ts';
import { Card, forWhat } from './parts.tsx';

/** The settings section "Groepsbeheer" for staff: invites, member accounts, disabled accounts. */
export function HerdSection() {
  const users = useStore(usersStore, (s) => s.users);
  const { enabled, disabled } = useMemo(() => splitAccounts(Object.values(users)), [users]);
  return (
    <div className="acct">
      <Invites users={users} />
      <Members members={enabled} />
      {disabled.length > 0 && <Disabled accounts={disabled} />}
    </div>
  );
}

type UsesChoice = (typeof USE_OPTIONS)[number]['value'];
type ValidityChoice = (typeof VALIDITY_OPTIONS)[number]['value'];

const INVITES_KEY = apiKey('invites.list');

function Invites({ users }: { users: Record<string, User> }) {
  const query = useApiQuery('invites.list', undefined, { staleTime: 0 });
  const now = useNow();
  const [uses, setUses] = useState<UsesChoice>(DEFAULT_USES);
  const [validity, setValidity] = useState<ValidityChoice>(DEFAULT_VALIDITY_HOURS);
  const [fresh, setFresh] = useState<ReadonlySet<string>>(new Set());
  const [revoking, setRevoking] = useState<Invite | null>(null);
  const names = useMemo(() => new Map(Object.values(users).map((u) => [u.id, u])), [users]);

  const create = useApiMutation('invites.create', {
    onSuccess: (invite) => {
      queryClient.setQueryData<{ invites: Invite[] }>(INVITES_KEY, (old) => ({
        invites: [invite, ...(old?.invites ?? []).filter((i) => i.code !== invite.code)],
      }));
      setFresh((f) => new Set([...f, invite.code]));
      void invalidateRoute(queryClient, 'invites.list');
      toast.success({
        title: 'Uitnodiging gemaakt',
        action: { label: 'Link kopiëren', run: () => void copyLink(invite.url) },
      });
    },
  });

  const revoke = useApiMutation('invites.revoke', {
    onSuccess: async () => {
      // The row goes before the dialog closes, so the focus does not return to its button.
      await invalidateRoute(queryClient, 'invites.list');
      setRevoking(null);
      toast.success({ title: 'Uitnodiging ingetrokken' });
    },
    onError: () => void invalidateRoute(queryClient, 'invites.list'),
  });

  function submit(event: FormEvent) {
    event.preventDefault();
    if (!create.isPending) create.mutate({ body: { maxUses: uses, expiresInHours: validity } });
  }

  const list = query.data ? openInvites(query.data.invites, now) : null;

  return (
    <Card title="Uitnodigingen">
      <form className="acct-invite-form" onSubmit={submit}>
        <fieldset className="acct-choice">
          <legend className="field-label">Te gebruiken</legend>
          {USE_OPTIONS.map((o) => (
            <label key={o.label} className="acct-choice-option">
              <input
                type="radio"
                name="invite-uses"
                checked={uses === o.value}
                onChange={() => setUses(o.value)}
              />
              <span>{o.label}</span>
            </label>
          ))}
        </fieldset>
        <fieldset className="acct-choice">
          <legend className="field-label">Geldig</legend>
          {VALIDITY_OPTIONS.map((o) => (
            <label key={o.label} className="acct-choice-option">
              <input
                type="radio"
                name="invite-validity"
                checked={validity === o.value}
                onChange={() => setValidity(o.value)}
              />
              <span>{o.label}</span>
            </label>
          ))}
        </fieldset>
        <Button type="submit" className="btn btn-primary" busy={create.isPending}>
          Uitnodiging maken
        </Button>
        <FormError message={create.error && failureText(create.error)} />
      </form>
      {list ? (
        list.length === 0 ? (
          <p className="acct-empty">Geen open uitnodigingen.</p>
        ) : (
          <ul className="acct-list" aria-label="Open uitnodigingen">
            {list.map((invite) => (
              <li key={invite.code} className="acct-list-row" aria-label={linkText(invite.url)}>
                <div className="acct-list-main">
                  <div className="acct-list-title">
                    <span className="acct-link" title={invite.url}>
                      {linkText(invite.url)}
                    </span>
                    {fresh.has(invite.code) && (
                      <span className="acct-badge acct-badge-accent">Nieuw</span>
                    )}
                  </div>
                  <div className="acct-list-sub">{inviteLine(invite, now, names)}</div>
                </div>
                <div className="acct-buttons">
                  <button
                    type="button"
                    className="btn btn-secondary btn-small"
                    aria-label={forWhat('Link kopiëren', linkText(invite.url))}
                    onClick={() => void copyLink(invite.url)}
                  >
                    <CopyIcon /> Link kopiëren
                  </button>
                  <button
                    type="button"
                    className="btn btn-secondary btn-small"
                    aria-label={forWhat('Intrekken', linkText(invite.url))}
                    onClick={() => {
                      revoke.reset();
                      setRevoking(invite);
                    }}
                  >
                    Intrekken
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )
      ) : query.isError ? (
        <LoadFailed
          text="De uitnodigingen kwamen niet binnen."
          error={query.error}
          retry={() => void query.refetch()}
        />
      ) : (
        <Placeholder label="Uitnodigingen laden" bars={2} />
      )}
      <ConfirmDialog
        open={revoking !== null}
        title="Uitnodiging intrekken?"
        description="Wie de link nog niet gebruikte, kan er daarna geen account meer mee maken. Wie al binnen is, blijft binnen."
        confirm="Intrekken"
        busy={revoke.isPending}
        error={revoke.error && failureText(revoke.error)}
        onConfirm={() => revoking && revoke.mutate({ params: { code: revoking.code } })}
        onClose={() => setRevoking(null)}
      />
    </Card>
  );
}

function LoadFailed({
  text,
  error,
  retry,
}: {
  text: string;
  error: ApiError | null;
  retry: () => void;
}) {
  return (
    <div className="acct-load-failed" role="alert">
      <p>
        {text} {failureText(error)}
      </p>
      <button type="button" className="btn btn-secondary btn-small" onClick={retry}>
        Opnieuw proberen
      </button>
    </div>
  );
}

function PresenceAvatar({ user, online }: { user: User; online: boolean }) {
  return (
    <span className="acct-avatar">
      <Avatar name={user.displayName} url={user.avatarUrl} size={32} />
      <span
        className={online ? 'acct-presence acct-presence-on' : 'acct-presence'}
        role="img"
        aria-label={online ? 'Online' : 'Offline'}
      />
    </span>
  );
}

function Members({ members }: { members: User[] }) {
  const me = useSession(meOf);
  const presence = useKnownPresence();
  const synced = useStore(connectionStore, (s) => s.synced);
  const now = useNow();
  return (
    <Card title={`Leden · ${members.length}`}>
      {members.length === 0 && !synced ? (
        <Placeholder label="Leden laden" bars={3} />
      ) : (
        <ul className="acct-list" aria-label="Leden">
          {members.map((user) => (
            <li key={user.id} className="acct-list-row" aria-label={user.displayName}>
              <PresenceAvatar user={user} online={presence[user.id]?.online ?? false} />
              <div className="acct-list-main">
                <div className="acct-list-title">
                  {user.displayName}
                  {user.id === me?.id && <span className="acct-badge">Jij</span>}
                </div>
                <div className="acct-list-sub">
                  @{user.username} · {roleName(user.role)} · {seenText(presence[user.id], now)}
                </div>
              </div>
              <MemberActionsMenu user={user} place="herd" />
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function Disabled({ accounts }: { accounts: User[] }) {
  const me = useSession(meOf);
  const may = permissionsFor(me ? { id: me.id, role: me.role } : null);
  // The row leaves this list once the account is back on.
  const keepFocus = useKeepFocus();
  const enable = useApiMutation('admin.updateUser', {
    via: (send, { params }) => changeUser(params.id, send),
    onSuccess: (user) =>
      toast.success({
        title: `${user.displayName} kan er weer in`,
        description: 'Wachtwoord kwijt? Maak dan een herstellink.',
      }),
    onError: (failure) => toast.error({ failure }),
  });
  const busyId = enable.isPending ? enable.variables?.params.id : undefined;

  return (
    <Card title={`Uitgezet · ${accounts.length}`}>
      <p className="field-hint">
        Deze accounts kunnen nergens meer in en staan niet in de ledenlijst. Hier zet je ze weer
        aan.
      </p>
      <ul className="acct-list" aria-label="Uitgezet">
        {accounts.map((user) => (
          <li key={user.id} className="acct-list-row dimmed" aria-label={user.displayName}>
            <Avatar name={user.displayName} url={user.avatarUrl} size={32} />
            <div className="acct-list-main">
              <div className="acct-list-title">{user.displayName}</div>
              <div className="acct-list-sub">@{user.username}</div>
            </div>
            {may.manageAccount(user) && (
              <Button
                className="btn btn-secondary btn-small"
                aria-label={forWhat('Weer aanzetten', user.displayName)}
                onClick={() =>
                  // A failure is told by a toast.
                  void keepFocus(() =>
                    enable.mutateAsync({ params: { id: user.id }, body: { disabled: false } }),
                  ).catch(() => {})
                }
                busy={busyId === user.id}
              >
                Weer aanzetten
              </Button>
            )}
          </li>
        ))}
      </ul>
    </Card>
  );
}
