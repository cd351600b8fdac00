import type { VoiceSelfState } from '@jabberden/contract';
import type { SelfState } from './settings.ts';

// Mute and deafen are coupled: deafening mutes, and undeafening restores the
// mute from before. Only (false,false), (true,false) and (true,true) occur.

export function toggledMute(s: SelfState): SelfState {
  if (s.deafened) return { muted: false, deafened: false, mutedBeforeDeafen: false };
  return { ...s, muted: !s.muted };
}

export function toggledDeafen(s: SelfState): SelfState {
  if (s.deafened) return { muted: s.mutedBeforeDeafen, deafened: false, mutedBeforeDeafen: false };
  return { muted: true, deafened: true, mutedBeforeDeafen: s.muted };
}

export const effectiveMute = (s: Pick<SelfState, 'muted' | 'deafened'>): boolean =>
  s.muted || s.deafened;

export const wireState = (s: Pick<SelfState, 'muted' | 'deafened'>): VoiceSelfState => ({
  muted: s.muted,
  deafened: s.deafened,
});

const SEND_DELAY_MS = 150;
const RETRY_DELAY_MS = 3000;

export interface SelfStateSyncDeps {
  send(state: VoiceSelfState): Promise<unknown>;
  isTransient(error: unknown): boolean;
}

const same = (a: VoiceSelfState, b: VoiceSelfState) =>
  a.muted === b.muted && a.deafened === b.deafened;

/** Keeps the service's copy of the self state current while in a room. */
export class SelfStateSync {
  private confirmed: VoiceSelfState | null = null;
  private pending: VoiceSelfState | null = null;
  private inFlight = false;
  private force = false;
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: SelfStateSyncDeps) {}

  private get begun(): boolean {
    return this.confirmed !== null;
  }

  begin(value: VoiceSelfState): void {
    this.end();
    this.confirmed = wireState(value);
    this.pending = wireState(value);
  }

  end(): void {
    this.cancelTimer();
    this.generation++;
    this.confirmed = null;
    this.pending = null;
    this.inFlight = false;
    this.force = false;
  }

  update(value: VoiceSelfState): void {
    if (!this.begun) return;
    this.pending = wireState(value);
    this.schedule(SEND_DELAY_MS);
  }

  resync(): void {
    if (!this.begun) return;
    this.force = true;
    if (!this.inFlight) this.run();
  }

  flush(): void {
    if (!this.begun || this.inFlight) return;
    this.run();
  }

  private schedule(ms: number): void {
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.run();
    }, ms);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private run(): void {
    const { pending, confirmed } = this;
    if (this.inFlight || pending === null || confirmed === null) return;
    if (same(pending, confirmed) && !this.force) return;
    this.cancelTimer();
    const generation = this.generation;
    const forced = this.force;
    this.force = false;
    this.inFlight = true;
    const sent = pending;
    this.deps.send(sent).then(
      () => {
        if (generation !== this.generation) return;
        this.confirmed = sent;
        this.inFlight = false;
        if (this.force || (this.pending !== null && !same(this.pending, sent))) this.run();
      },
      (error: unknown) => {
        if (generation !== this.generation) return;
        this.inFlight = false;
        if (forced) this.force = true;
        if (this.deps.isTransient(error)) this.schedule(RETRY_DELAY_MS);
      },
    );
  }
}
