/** The text and accessible label of an unread count: "99+" above 99. */
export function unreadBadge(count: number): { text: string; label: string } {
  return {
    text: count > 99 ? '99+' : String(count),
    label: count === 1 ? '1 ongelezen bericht' : `${count} ongelezen berichten`,
  };
}

/** The badge with a channel's unread count. */
export function UnreadBadge({ count }: { count: number }) {
  const badge = unreadBadge(count);
  return (
    <span className="badge" aria-label={badge.label}>
      {badge.text}
    </span>
  );
}
