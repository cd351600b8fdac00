import * as Switch from '@radix-ui/react-switch';
import { useEffect, useId } from 'react';
import { useStore } from 'zustand';
import { bridge } from '../../core/bridge/index.ts';
import type { PlatformKind, RuntimeMode } from '../../core/bridge/host.ts';
import { meOf, useSession } from '../../core/session/index.ts';
import { AlertIcon } from '../../core/ui/icons.tsx';
import { mentionNotifier } from './install.ts';
import type { MentionNotifier } from './notifier.ts';
import { MENTION_TEXTS, mentionDescription, wayOut } from './texts.ts';
import './notifications.css';

/** The section "Meldingen": mention notifications on this computer. */
export function MentionSettings({
  notifier = mentionNotifier,
  where = { mode: bridge.mode, platform: bridge.platform },
}: {
  notifier?: MentionNotifier;
  where?: { mode: RuntimeMode; platform: PlatformKind };
}) {
  const { enabled, blocked, testing } = useStore(notifier.store);
  const username = useSession((s) => meOf(s)?.username ?? null);
  const id = useId();

  useEffect(() => {
    void notifier.checkPermission();
  }, [notifier]);

  return (
    <section className="mentions" aria-labelledby={`${id}-heading`}>
      <h3 className="mentions-heading" id={`${id}-heading`}>
        {MENTION_TEXTS.heading}
      </h3>
      <div className="mentions-row">
        <div className="mentions-text">
          <label className="mentions-label" htmlFor={`${id}-switch`}>
            {MENTION_TEXTS.switchLabel}
          </label>
          <p className="mentions-description" id={`${id}-description`}>
            {mentionDescription(username)}
          </p>
        </div>
        <Switch.Root
          id={`${id}-switch`}
          className="mentions-switch"
          checked={enabled === true}
          disabled={enabled === null || testing}
          aria-describedby={`${id}-description`}
          onCheckedChange={(on) => void notifier.setEnabled(on)}
        >
          <Switch.Thumb className="mentions-switch-thumb" />
        </Switch.Root>
      </div>
      {blocked && (
        <p className="mentions-blocked" role="alert">
          <AlertIcon size={16} />
          <span>
            {enabled ? MENTION_TEXTS.blockedWhileOn : MENTION_TEXTS.blockedWhileOff}{' '}
            {wayOut(where.mode, where.platform)}
          </span>
        </p>
      )}
    </section>
  );
}
