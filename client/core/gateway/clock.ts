// The service clock, estimated from ping/pong round trips. The sample with the
// shortest round trip gives the best offset: the less time on the wire, the
// less room for an asymmetric delay to skew it.

interface ClockSample {
  rtt: number;
  offset: number;
}

const CLOCK_SAMPLES_MAX = 8;
/** A round trip longer than this tells nothing useful about the offset. */
const CLOCK_RTT_MAX_MS = 30_000;

export class ServerClock {
  private samples: ClockSample[] = [];
  private reconnected = false;

  /**
   * Adds a sample from a ping sent at `sentAt` and answered at `receivedAt`
   * (both local) with the service time `serverTime`. Returns whether it was used.
   */
  add(sentAt: number, receivedAt: number, serverTime: number): boolean {
    const rtt = receivedAt - sentAt;
    if (!(rtt >= 0 && rtt <= CLOCK_RTT_MAX_MS)) return false;
    if (this.reconnected) {
      // The old connection's samples served until now; the new one takes over.
      this.samples = [];
      this.reconnected = false;
    }
    this.samples.push({ rtt, offset: serverTime + rtt / 2 - receivedAt });
    if (this.samples.length > CLOCK_SAMPLES_MAX) this.samples.shift();
    return true;
  }

  /** A new connection became ready: its first sample replaces the old ones. */
  markReconnected(): void {
    if (this.samples.length > 0) this.reconnected = true;
  }

  reset(): void {
    this.samples = [];
    this.reconnected = false;
  }

  private best(): ClockSample | null {
    let best: ClockSample | null = null;
    for (const s of this.samples) if (best === null || s.rtt < best.rtt) best = s;
    return best;
  }

  /** Service time minus local time, in ms; 0 before the first sample. */
  get offset(): number {
    return this.best()?.offset ?? 0;
  }

  /** The shortest round trip among the samples, or null without any. */
  get latency(): number | null {
    return this.best()?.rtt ?? null;
  }

  get size(): number {
    return this.samples.length;
  }

  now(localNow: number = Date.now()): number {
    return localNow + this.offset;
  }
}
