import type { StageCommand, StageState } from '@jabberden/contract';
import { createStore, type StoreApi } from 'zustand/vanilla';

// The member's stage commands. Each marks a busy key for its channel until the
// answer arrives, so a double click sends one command; the answer is applied
// to the stages store (the stage only ever changes by the service's state).

export type BusyKey =
  | 'toggle'
  | 'skip'
  | 'seek'
  | 'resume'
  | 'clear'
  | `remove:${string}`
  | `jump:${string}`
  | `move:${string}`;

export interface PendingSeek {
  itemId: string;
  positionMs: number;
}

export interface CommandsState {
  /** Busy keys per channel. */
  busy: Readonly<Record<string, readonly BusyKey[]>>;
  /** The position the scrubber shows instead of the shared one, per channel. */
  pendingSeeks: Readonly<Record<string, PendingSeek>>;
}

export interface CommandDeps {
  command(channelId: string, command: StageCommand): Promise<StageState>;
  resume(channelId: string, playId: string): Promise<StageState>;
  /** Applies a stage state from an answer (newer revisions only). */
  accept(state: StageState): void;
  /** Tells the member that a command failed. */
  showError(failure: unknown): void;
}

/** Whether a key is busy for a channel. */
export function isBusy(state: CommandsState, channelId: string, key: BusyKey): boolean {
  return state.busy[channelId]?.includes(key) ?? false;
}

const without = <T>(record: Readonly<Record<string, T>>, key: string): Record<string, T> => {
  const out: Record<string, T> = {};
  for (const [k, v] of Object.entries(record)) if (k !== key) out[k] = v;
  return out;
};

export class StageCommands {
  readonly store: StoreApi<CommandsState> = createStore<CommandsState>(() => ({
    busy: {},
    pendingSeeks: {},
  }));
  /** A seek asked for while one is on its way: only the newest is sent after it. */
  private readonly queuedSeeks = new Map<string, PendingSeek>();
  private epoch = 0;

  constructor(private readonly deps: CommandDeps) {}

  /** Play or pause, by the stage's status as this client knows it. */
  toggle(stage: StageState): Promise<boolean> {
    const itemId = stage.current?.id;
    const type = stage.playback.status === 'playing' ? 'pause' : 'resume';
    return this.run(stage.channelId, 'toggle', itemId === undefined ? { type } : { type, itemId });
  }

  skip(channelId: string, itemId: string): Promise<boolean> {
    return this.run(channelId, 'skip', { type: 'skip', itemId });
  }

  /** Resumes the stage ("Verder met de wachtrij" without an item). */
  resume(channelId: string, itemId?: string): Promise<boolean> {
    return this.run(
      channelId,
      'resume',
      itemId === undefined ? { type: 'resume' } : { type: 'resume', itemId },
    );
  }

  clear(channelId: string): Promise<boolean> {
    return this.run(channelId, 'clear', { type: 'clear' });
  }

  remove(channelId: string, itemId: string): Promise<boolean> {
    return this.run(channelId, `remove:${itemId}`, { type: 'remove', itemId });
  }

  jump(channelId: string, itemId: string): Promise<boolean> {
    return this.run(channelId, `jump:${itemId}`, { type: 'jump', itemId });
  }

  move(channelId: string, itemId: string, toIndex: number): Promise<boolean> {
    return this.run(channelId, `move:${itemId}`, { type: 'move', itemId, toIndex });
  }

  /** Commands without a busy key (link cards, the library). */
  send(channelId: string, command: StageCommand): Promise<boolean> {
    return this.call(channelId, null, () => this.deps.command(channelId, command));
  }

  /** Resumes a play where the channel left off. */
  resumePlay(channelId: string, playId: string): Promise<boolean> {
    return this.call(channelId, 'resume', () => this.deps.resume(channelId, playId));
  }

  /**
   * Seeks the current item. The scrubber shows the asked position until the answer;
   * seeks asked for meanwhile merge into one, sent when the first answer is in.
   */
  async seek(channelId: string, itemId: string, positionMs: number): Promise<boolean> {
    const target: PendingSeek = { itemId, positionMs: Math.max(0, positionMs) };
    this.setPending(channelId, target);
    if (isBusy(this.store.getState(), channelId, 'seek')) {
      this.queuedSeeks.set(channelId, target);
      return true;
    }
    let next: PendingSeek | undefined = target;
    let ok = true;
    while (next !== undefined) {
      const sent: PendingSeek = next;
      ok = await this.run(channelId, 'seek', { type: 'seek', ...sent });
      next = this.queuedSeeks.get(channelId);
      this.queuedSeeks.delete(channelId);
      if (next === undefined && this.store.getState().pendingSeeks[channelId] === sent)
        this.store.setState((s) => ({ pendingSeeks: without(s.pendingSeeks, channelId) }));
    }
    return ok;
  }

  /** Forgets everything (sign-out); answers still on their way change nothing here. */
  reset(): void {
    this.epoch++;
    this.queuedSeeks.clear();
    this.store.setState({ busy: {}, pendingSeeks: {} }, true);
  }

  private run(channelId: string, key: BusyKey, command: StageCommand): Promise<boolean> {
    return this.call(channelId, key, () => this.deps.command(channelId, command));
  }

  /** Runs a call under a busy key; false when the key was busy or the call failed. */
  private async call(
    channelId: string,
    key: BusyKey | null,
    request: () => Promise<StageState>,
  ): Promise<boolean> {
    if (key !== null && isBusy(this.store.getState(), channelId, key)) return false;
    const epoch = this.epoch;
    if (key !== null) this.mark(channelId, key, true);
    try {
      const state = await request();
      if (epoch === this.epoch) this.deps.accept(state);
      return true;
    } catch (error) {
      if (epoch === this.epoch) this.deps.showError(error);
      return false;
    } finally {
      if (key !== null && epoch === this.epoch) this.mark(channelId, key, false);
    }
  }

  private mark(channelId: string, key: BusyKey, on: boolean): void {
    this.store.setState((s) => {
      const keys = (s.busy[channelId] ?? []).filter((k) => k !== key);
      if (on) keys.push(key);
      return {
        busy: keys.length > 0 ? { ...s.busy, [channelId]: keys } : without(s.busy, channelId),
      };
    });
  }

  private setPending(channelId: string, seek: PendingSeek): void {
    this.store.setState((s) => ({ pendingSeeks: { ...s.pendingSeeks, [channelId]: seek } }));
  }
}
