import { SILENCE_DB } from './level.ts';

// Who is speaking, measured here from the received levels, and the marks on
// the avatars that show it. Marks and meters are changed on the elements
// themselves: a frame-rate change through React would re-render whole lists.

const ON_DB = -52;
const OFF_DB = -58;
const HOLD_MS = 280;

export class SpeakingDetector {
  private speaking = false;
  private quietSince: number | null = null;

  /** Feeds one frame's level at time `now` (ms); answers whether the candidate speaks. */
  feed(db: number, now: number): boolean {
    if (db >= ON_DB) {
      this.speaking = true;
      this.quietSince = null;
    } else if (this.speaking) {
      if (db >= OFF_DB) this.quietSince = null;
      else {
        this.quietSince ??= now;
        if (now - this.quietSince >= HOLD_MS) {
          this.speaking = false;
          this.quietSince = null;
        }
      }
    }
    return this.speaking;
  }
}

export const SPEAKER_ATTRIBUTE = 'data-speaker-id';
export const SPEAKING_ATTRIBUTE = 'data-speaking';

/** Sets the speaking mark on every element that carries a user id. */
export class SpeakingMarks {
  private speaking = new Set<string>();

  constructor(private readonly root: () => ParentNode | null) {}

  /** Makes `ids` the speaking set; only elements of members whose state changed are touched. */
  set(ids: ReadonlySet<string>): void {
    const changed = new Set<string>();
    for (const id of ids) if (!this.speaking.has(id)) changed.add(id);
    for (const id of this.speaking) if (!ids.has(id)) changed.add(id);
    this.speaking = new Set(ids);
    if (changed.size > 0) this.apply((id) => changed.has(id));
  }

  /** Marks elements drawn since the last change (a list that opened meanwhile). */
  refresh(): void {
    if (this.speaking.size > 0) this.apply(() => true);
  }

  clear(): void {
    this.set(new Set());
  }

  private apply(touch: (id: string) => boolean): void {
    const root = this.root();
    if (!root) return;
    // Compared as attribute values, so an id never becomes part of a selector.
    for (const el of root.querySelectorAll(`[${SPEAKER_ATTRIBUTE}]`)) {
      const id = el.getAttribute(SPEAKER_ATTRIBUTE);
      if (id === null || !touch(id)) continue;
      if (this.speaking.has(id)) el.setAttribute(SPEAKING_ATTRIBUTE, 'true');
      else el.removeAttribute(SPEAKING_ATTRIBUTE);
    }
  }
}

export type MeterKind = 'input' | 'sent';

export interface MeterOptions {
  kind: MeterKind;
  floorDb?: number;
  ceilingDb?: number;
  thresholdDb?: number;
}

/** The bar's fraction for a level. */
export function meterFraction(db: number, floorDb?: number, ceilingDb?: number): number {
  if (floorDb !== undefined && ceilingDb !== undefined) {
    if (!(ceilingDb > floorDb) || !Number.isFinite(db)) return 0;
    return Math.min(1, Math.max(0, (db - floorDb) / (ceilingDb - floorDb)));
  }
  if (!(db > -66)) return 0;
  return Math.min(1, (db + 66) / 66);
}

/** Bars rise at once and fall at most this much per second. */
const METER_FALL_PER_S = 1.6;
const MAX_FRAME_S = 0.25;
/** While somebody speaks, newly drawn avatars are marked this often. */
const REFRESH_MS = 250;

interface Meter {
  element: HTMLElement;
  options: MeterOptions;
  shown: number;
}

export interface LevelSource {
  /** `connected` or `reconnecting`: speaking is measured. */
  inRoom(): boolean;
  micOn(): boolean;
  inputLevelDb(): number;
  sentLevelDb(): number;
  memberLevels(): Array<[string, number]>;
  meId(): string | null;
}

export interface FrameClock {
  request(callback: (now: number) => void): number;
  cancel(handle: number): void;
}

export const METER_PROPERTY = '--meter';
export const ABOVE_ATTRIBUTE = 'data-above';

/** Meters and speaking marks, once per display frame while there is something to show. */
export class LevelLoop {
  private readonly meters = new Set<Meter>();
  private readonly detectors = new Map<string, SpeakingDetector>();
  private frame: number | null = null;
  private last: number | null = null;
  private lastRefresh = 0;

  constructor(
    private readonly source: LevelSource,
    private readonly marks: SpeakingMarks,
    private readonly clock: FrameClock,
  ) {}

  /** Registers a bar; returns the unregister. */
  addMeter(element: HTMLElement, options: MeterOptions): () => void {
    const meter: Meter = { element, options, shown: 0 };
    this.meters.add(meter);
    this.update();
    return () => {
      this.meters.delete(meter);
      this.drawMeter(meter, 0, false);
    };
  }

  /** Starts or stops the loop as the session's state asks; call on every change of it. */
  update(): void {
    const wanted = this.source.inRoom() || this.source.micOn();
    if (wanted && this.frame === null) {
      this.last = null;
      this.frame = this.clock.request((now) => this.tick(now));
    } else if (!wanted && this.frame !== null) {
      this.stop();
    }
    if (!this.source.inRoom()) this.stopSpeaking();
  }

  stop(): void {
    if (this.frame !== null) this.clock.cancel(this.frame);
    this.frame = null;
    this.last = null;
    this.stopSpeaking();
    for (const meter of this.meters) {
      meter.shown = 0;
      this.drawMeter(meter, 0, false);
    }
  }

  private stopSpeaking(): void {
    this.detectors.clear();
    this.marks.clear();
  }

  private tick(now: number): void {
    this.frame = this.clock.request((t) => this.tick(t));
    const dt =
      this.last === null ? 0 : Math.min(MAX_FRAME_S, Math.max(0, (now - this.last) / 1000));
    this.last = now;
    if (this.meters.size > 0) {
      const levels: Partial<Record<MeterKind, number>> = {};
      const read = (kind: MeterKind) =>
        (levels[kind] ??=
          kind === 'input' ? this.source.inputLevelDb() : this.source.sentLevelDb());
      for (const meter of this.meters) {
        const db = read(meter.options.kind);
        const target = meterFraction(db, meter.options.floorDb, meter.options.ceilingDb);
        meter.shown =
          target >= meter.shown ? target : Math.max(target, meter.shown - METER_FALL_PER_S * dt);
        const threshold = meter.options.thresholdDb;
        this.drawMeter(meter, meter.shown, threshold !== undefined && db >= threshold);
      }
    }
    if (this.source.inRoom()) this.speakingFrame(now);
  }

  private speakingFrame(now: number): void {
    const candidates: Array<[string, number]> = [...this.source.memberLevels()];
    const me = this.source.meId();
    if (me !== null) candidates.push([me, this.source.sentLevelDb()]);
    const speaking = new Set<string>();
    const present = new Set<string>();
    for (const [id, db] of candidates) {
      present.add(id);
      let detector = this.detectors.get(id);
      if (!detector) this.detectors.set(id, (detector = new SpeakingDetector()));
      if (detector.feed(Number.isFinite(db) ? db : SILENCE_DB, now)) speaking.add(id);
    }
    for (const id of [...this.detectors.keys()]) if (!present.has(id)) this.detectors.delete(id);
    this.marks.set(speaking);
    if (speaking.size > 0 && now - this.lastRefresh >= REFRESH_MS) {
      this.lastRefresh = now;
      this.marks.refresh();
    }
  }

  private drawMeter(meter: Meter, fraction: number, above: boolean): void {
    meter.element.style.setProperty(METER_PROPERTY, fraction.toFixed(3));
    if (above) meter.element.setAttribute(ABOVE_ATTRIBUTE, 'true');
    else meter.element.removeAttribute(ABOVE_ATTRIBUTE);
  }
}
