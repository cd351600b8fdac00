// Shortcut settings and status objects of the host command `shortcuts_set`.
export interface ShortcutSettings {
  pushToTalk: string | null;
  toggleMute: string | null;
  toggleDeafen: string | null;
}

export interface ShortcutStatus {
  pushToTalk: boolean;
  toggleMute: boolean;
  toggleDeafen: boolean;
}

export type Unsubscribe = () => void;

/** An ordered set of listeners; every call reaches each member in insertion order. */
export class ListenerSet<Args extends unknown[]> {
  private readonly listeners = new Set<(...args: Args) => void>();

  constructor(private readonly onFailure: (error: unknown) => void) {}

  add(listener: (...args: Args) => void): Unsubscribe {
    // A wrapper per add, so the same function added twice is also removed twice.
    const entry = (...args: Args) => listener(...args);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  emit(...args: Args): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(...args);
      } catch (error) {
        this.onFailure(error);
      }
    }
  }

  get size(): number {
    return this.listeners.size;
  }
}
