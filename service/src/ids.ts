import { randomBytes } from 'node:crypto';

/**
 * Ids for rows that must sort by time as text (messages): 15 digits of
 * milliseconds and a 5-digit counter within the millisecond. Fixed width, so a
 * plain code-unit comparison orders them. The generator never goes backwards,
 * not even when the wall clock does, and can be seeded with the highest id in
 * storage so that a restart continues above it.
 */
export class TimeIdGenerator {
  private lastMs = 0;
  private seq = 0;

  constructor(private readonly now: () => number = Date.now) {}

  /** Continue strictly above an id handed out earlier (e.g. the newest stored message). */
  seed(highest: string | null): void {
    if (!highest || !/^\d{20}$/.test(highest)) return;
    const ms = Number(highest.slice(0, 15));
    const seq = Number(highest.slice(15));
    if (ms > this.lastMs || (ms === this.lastMs && seq > this.seq)) {
      this.lastMs = ms;
      this.seq = seq;
    }
  }

  /** The next id; `at` (default: now) is the moment it stands for, unless that would go backwards. */
  next(at: number = this.now()): string {
    const now = at;
    if (now > this.lastMs) {
      this.lastMs = now;
      this.seq = 0;
    } else {
      this.seq += 1;
      if (this.seq > 99999) {
        this.lastMs += 1;
        this.seq = 0;
      }
    }
    return String(this.lastMs).padStart(15, '0') + String(this.seq).padStart(5, '0');
  }
}

/** Random, unguessable ids (users, channels, files, sessions): 128 bits, URL-safe. */
export function randomId(): string {
  return randomBytes(16).toString('base64url');
}
