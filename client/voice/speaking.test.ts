import { describe, expect, it } from 'vitest';
import {
  LevelLoop,
  meterFraction,
  SpeakingDetector,
  SpeakingMarks,
  type LevelSource,
} from './speaking.ts';

describe('SpeakingDetector', () => {
  it('starts at -52 dB, holds down to -58 dB, and ends 280 ms after the first quiet frame', () => {
    const d = new SpeakingDetector();
    expect(d.feed(-52.5, 0)).toBe(false);
    expect(d.feed(-52, 16)).toBe(true);
    expect(d.feed(-58, 32)).toBe(true); // within the hold band: no hold starts
    expect(d.feed(-60, 48)).toBe(true); // hold starts
    expect(d.feed(-70, 48 + 279)).toBe(true);
    expect(d.feed(-70, 48 + 280)).toBe(false);
  });

  it('a loud frame during the hold starts the hold over', () => {
    const d = new SpeakingDetector();
    d.feed(-40, 0);
    d.feed(-70, 100);
    d.feed(-55, 300); // clears the hold
    d.feed(-70, 350);
    expect(d.feed(-70, 350 + 279)).toBe(true);
  });
});

describe('meterFraction', () => {
  it.each([
    [-66, undefined, undefined, 0],
    [-33, undefined, undefined, 0.5],
    [6, undefined, undefined, 1],
    [-40, -70, -10, 0.5],
    [-80, -70, -10, 0],
    [-40, -10, -70, 0],
    [Number.NaN, -70, -10, 0],
  ])('level %s over %s..%s is %s', (db, floor, ceiling, fraction) => {
    expect(meterFraction(db, floor, ceiling)).toBeCloseTo(fraction, 6);
  });
});

function avatars(...ids: string[]) {
  const root = document.createElement('div');
  for (const id of ids) {
    const el = document.createElement('span');
    el.setAttribute('data-speaker-id', id);
    root.append(el);
  }
  document.body.append(root);
  return root;
}

const marked = (root: ParentNode) =>
  [...root.querySelectorAll('[data-speaking]')].map((el) => el.getAttribute('data-speaker-id'));

describe('SpeakingMarks', () => {
  it('marks every avatar of a speaking member and clears them', () => {
    const root = avatars('ann', 'bob', 'ann');
    const marks = new SpeakingMarks(() => root);
    marks.set(new Set(['ann']));
    expect(marked(root)).toEqual(['ann', 'ann']);
    marks.set(new Set(['bob']));
    expect(marked(root)).toEqual(['bob']);
    marks.clear();
    expect(marked(root)).toEqual([]);
  });

  it('treats ids as values, not as selector text', () => {
    const root = avatars('a"] , *[x="', 'bob');
    new SpeakingMarks(() => root).set(new Set(['a"] , *[x="']));
    expect(marked(root)).toEqual(['a"] , *[x="']);
  });
});

describe('LevelLoop', () => {
  function loop(source: Partial<LevelSource>) {
    const frames = new Map<number, (now: number) => void>();
    let next = 1;
    const root = avatars('ann', 'me');
    const full: LevelSource = {
      inRoom: () => true,
      micOn: () => true,
      inputLevelDb: () => -100,
      sentLevelDb: () => -100,
      memberLevels: () => [],
      meId: () => 'me',
      ...source,
    };
    const l = new LevelLoop(full, new SpeakingMarks(() => root), {
      request: (cb) => {
        frames.set(next, cb);
        return next++;
      },
      cancel: (handle) => void frames.delete(handle),
    });
    const run = (now: number) => {
      const due = [...frames.values()];
      frames.clear();
      due.forEach((f) => f(now));
    };
    return { l, root, run, frames };
  }

  it('marks speaking members and the member itself from the sent level', () => {
    let ann = -30;
    const { l, root, run } = loop({ memberLevels: () => [['ann', ann]], sentLevelDb: () => -40 });
    l.update();
    run(0);
    expect(marked(root)).toEqual(['ann', 'me']);
    ann = -90;
    run(100);
    run(400);
    expect(marked(root)).toEqual(['me']);
  });

  it('a member that disappears stops speaking at once', () => {
    let members: Array<[string, number]> = [['ann', -20]];
    const { l, root, run } = loop({ memberLevels: () => members, meId: () => null });
    l.update();
    run(0);
    members = [];
    run(16);
    expect(marked(root)).toEqual([]);
  });

  it('bars rise at once and fall at most 1.6 per second; stopping zeroes them', () => {
    let db = 0;
    const { l, run } = loop({ inRoom: () => false, inputLevelDb: () => db });
    const bar = document.createElement('div');
    l.addMeter(bar, { kind: 'input', thresholdDb: -20 });
    run(0);
    expect(bar.style.getPropertyValue('--meter')).toBe('1.000');
    expect(bar.getAttribute('data-above')).toBe('true');
    db = -100;
    run(250);
    expect(bar.style.getPropertyValue('--meter')).toBe('0.600');
    expect(bar.hasAttribute('data-above')).toBe(false);
    run(1250); // the gap counts as 0.25 s at most
    expect(bar.style.getPropertyValue('--meter')).toBe('0.200');
    db = 0;
    run(1266);
    l.stop();
    expect(bar.style.getPropertyValue('--meter')).toBe('0.000');
  });

  it('does not run without a room or a microphone, and outside a room measures no speaking', () => {
    let inRoom = true;
    let micOn = true;
    const { l, root, run, frames } = loop({
      inRoom: () => inRoom,
      micOn: () => micOn,
      memberLevels: () => [['ann', -10]],
    });
    l.update();
    run(0);
    expect(marked(root)).toEqual(['ann']);
    inRoom = false;
    l.update();
    expect(marked(root)).toEqual([]);
    run(16);
    expect(marked(root)).toEqual([]);
    micOn = false;
    l.update();
    expect(frames.size).toBe(0);
  });
});
