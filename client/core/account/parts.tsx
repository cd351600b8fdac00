import type { ReactNode } from 'react';
import { FOCUS_HOME } from '../ui/focus.ts';

/**
 * One block of a settings section: a heading, maybe an action beside it, the content.
 * It takes the focus when the control that had it goes away (an ended session, a revoked invite).
 */
export function Card({
  title,
  action,
  children,
}: {
  title: string;
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="acct-card" aria-label={title} {...FOCUS_HOME}>
      <div className="acct-card-head">
        <h3 className="acct-card-title">{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

/**
 * The accessible name of a button that each row of a list has: its text and what it
 * acts on, so that no two buttons on a page share one name.
 */
export function forWhat(action: string, subject: string): string {
  return `${action}: ${subject}`;
}
