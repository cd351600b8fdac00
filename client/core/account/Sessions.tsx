import type { SessionInfo } from '@jabberden/contract';
import { useState } from 'react';
import { api, failureText, invalidateRoute, useApiQuery } from '../api/index.ts';
import { queryClient } from '../query.ts';
import { sessionStore } from '../session/index.ts';
import { uiStore } from '../stores/ui.ts';
import { Button } from '../ui/Button.tsx';
import { useCallFailure } from '../ui/connection.ts';
import { ConfirmDialog } from '../ui/dialogs.tsx';
import { useKeepFocus } from '../ui/focus.ts';
import { ComputerIcon, PhoneIcon } from '../ui/icons.tsx';
import { useNow } from '../ui/time.ts';
import { toast } from '../ui/toast/toasts.ts';
import { Card, forWhat } from './parts.tsx';
import {
  deviceKind,
  deviceLabel,
  orderSessions,
  revokeAll,
  revokeOthersDescription,
  revokeOthersFailure,
  sessionLine,
} from './sessions.ts';

const revokeOne = (id: string) => api('me.revokeSession', { params: { id } });

export function Sessions() {
  // Fetched anew every time the section opens.
  const query = useApiQuery('me.sessions', undefined, { staleTime: 0 });
  const now = useNow();
  const [busyIds, setBusyIds] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [confirmError, setConfirmError] = useCallFailure();
  const keepFocus = useKeepFocus();

  const sessions = query.data ? orderSessions(query.data.sessions) : null;
  const others = sessions?.filter((s) => !s.current) ?? [];

  // Several calls at once, each row busy until the list is fetched anew, so that rows (and
  // buttons) that went are gone by then. Every call settles: `revokeAll` never rejects.
  async function revoke(ids: string[]) {
    setBusyIds((b) => new Set([...b, ...ids]));
    const outcome = await revokeAll(ids, revokeOne);
    await invalidateRoute(queryClient, 'me.sessions');
    setBusyIds((b) => new Set([...b].filter((id) => !ids.includes(id))));
    return outcome;
  }

  async function revokeRow(session: SessionInfo) {
    const { failed } = await keepFocus(() => revoke([session.id]));
    if (failed.length > 0)
      toast.error({ title: 'Uitloggen op dat apparaat lukte niet. Probeer het nog eens.' });
    else toast.success({ title: `${deviceLabel(session.device)} is uitgelogd` });
  }

  async function revokeOthers() {
    setConfirmError(null);
    const { failed } = await revoke(others.map((s) => s.id));
    if (failed.length > 0) {
      setConfirmError(revokeOthersFailure(failed.length));
      return;
    }
    setConfirming(false);
    toast.success({ title: 'Je bent overal anders uitgelogd' });
  }

  const allBusy = others.length > 0 && others.every((s) => busyIds.has(s.id));

  return (
    <Card
      title="Waar je bent ingelogd"
      action={
        others.length > 0 && (
          <button
            type="button"
            className="btn btn-secondary btn-small"
            onClick={() => {
              setConfirmError(null);
              setConfirming(true);
            }}
          >
            Overal anders uitloggen
          </button>
        )
      }
    >
      {sessions ? (
        <ul className="acct-list" aria-label="Sessies">
          {sessions.map((session) => {
            const busy = busyIds.has(session.id);
            const label = deviceLabel(session.device);
            return (
              <li
                key={session.id}
                className={busy ? 'acct-list-row dimmed' : 'acct-list-row'}
                aria-busy={busy || undefined}
                aria-label={label}
              >
                <span className="acct-list-icon">
                  {deviceKind(session.device) === 'phone' ? <PhoneIcon /> : <ComputerIcon />}
                </span>
                <div className="acct-list-main">
                  <div className="acct-list-title">
                    {label}
                    {session.current && <span className="acct-badge">Deze computer</span>}
                  </div>
                  <div className="acct-list-sub">{sessionLine(session, now)}</div>
                </div>
                {!session.current && (
                  <Button
                    className="btn btn-secondary btn-small"
                    aria-label={forWhat('Uitloggen', label)}
                    onClick={() => void revokeRow(session)}
                    busy={busy}
                  >
                    Uitloggen
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      ) : query.isError ? (
        <div className="acct-load-failed" role="alert">
          <p>De lijst kwam niet binnen. {failureText(query.error)}</p>
          <button
            type="button"
            className="btn btn-secondary btn-small"
            onClick={() => void query.refetch()}
          >
            Opnieuw proberen
          </button>
        </div>
      ) : (
        <div className="acct-list" role="status" aria-busy="true" aria-label="Sessies laden">
          <div className="acct-list-row acct-placeholder-row" />
          <div className="acct-list-row acct-placeholder-row" />
        </div>
      )}
      <ConfirmDialog
        open={confirming}
        title="Overal anders uitloggen?"
        description={revokeOthersDescription(others.length)}
        confirm="Uitloggen"
        busy={allBusy}
        error={confirmError}
        onConfirm={() => void revokeOthers()}
        onClose={() => setConfirming(false)}
      />
    </Card>
  );
}

export function SignOut() {
  return (
    <Card title="Uitloggen">
      <div className="acct-row">
        <div>
          <div className="acct-row-label">Uitloggen op deze computer</div>
          <p className="field-hint">Je andere apparaten blijven ingelogd.</p>
        </div>
        <button
          type="button"
          className="btn btn-secondary btn-small"
          onClick={() => {
            uiStore.getState().closeSettings();
            sessionStore.getState().signOut('signedOut');
          }}
        >
          Uitloggen
        </button>
      </div>
    </Card>
  );
}
