import type { ReactNode } from 'react';

/**
 * Marks where a feature's screen will stand until that feature is built in. A settings
 * section has no title of its own: the settings frame heads every section.
 */
export function Pending({
  title,
  children,
  compact,
}: {
  title?: string;
  children?: ReactNode;
  compact?: boolean;
}) {
  return (
    <div className={compact ? 'pending pending-compact' : 'pending'}>
      {title && <p className="pending-title">{title}</p>}
      {children && <p className="pending-text">{children}</p>}
    </div>
  );
}
