/**
 * Who is online: an account is online while at least one of its gateway
 * connections is identified. Kept in memory; a restart starts everyone offline.
 */
export class PresenceRegistry {
  private readonly counts = new Map<string, number>();

  /** Returns true when this made the account come online. */
  connect(userId: string): boolean {
    const n = this.counts.get(userId) ?? 0;
    this.counts.set(userId, n + 1);
    return n === 0;
  }

  /** Returns true when this made the account go offline. */
  disconnect(userId: string): boolean {
    const n = this.counts.get(userId) ?? 0;
    if (n <= 1) {
      this.counts.delete(userId);
      return n === 1;
    }
    this.counts.set(userId, n - 1);
    return false;
  }

  isOnline(userId: string): boolean {
    return (this.counts.get(userId) ?? 0) > 0;
  }
}

/** Who has which channel's stage in view, one channel per connection. */
export class WatcherRegistry {
  private readonly byConnection = new Map<string, { userId: string; channelId: string }>();

  /** Sets a connection's watched channel; returns the channels whose watcher lists changed. */
  set(connectionId: string, userId: string, channelId: string | null): string[] {
    const before = this.byConnection.get(connectionId);
    if ((before?.channelId ?? null) === channelId) return [];
    const touched = [before?.channelId, channelId].filter(
      (c): c is string => typeof c === 'string',
    );
    const was = touched.map((c) => this.userIds(c).join('\n'));
    if (channelId === null) this.byConnection.delete(connectionId);
    else this.byConnection.set(connectionId, { userId, channelId });
    return touched.filter((c, i) => this.userIds(c).join('\n') !== was[i]);
  }

  userIds(channelId: string): string[] {
    const ids = new Set<string>();
    for (const w of this.byConnection.values()) if (w.channelId === channelId) ids.add(w.userId);
    return [...ids].sort();
  }

  channels(): string[] {
    return [...new Set([...this.byConnection.values()].map((w) => w.channelId))].sort();
  }

  /** Forgets every watch of a channel (it was deleted). */
  dropChannel(channelId: string): void {
    for (const [conn, w] of this.byConnection)
      if (w.channelId === channelId) this.byConnection.delete(conn);
  }
}
