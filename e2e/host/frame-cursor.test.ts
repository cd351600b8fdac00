// Cursor framing of the real host under Xvfb: movement of the system pointer, reported to the
// page, and nothing to report while the window is away.
import { afterEach, describe, expect, it } from 'vitest';
import { Driver, World, waitFor } from './harness';

let world: World | undefined;
let driver: Driver | undefined;

afterEach(async () => {
  await driver?.stop();
  await world?.stop();
  driver = undefined;
  world = undefined;
});

const frame = async (d: Driver, idle: boolean | null) => {
  const r = await d.invoke('frame_cursor', { idle });
  expect(r.ok, String(r.value)).toBe(true);
  return r.value;
};

describe('cursor framing', () => {
  it('answers whether the pointer moved while the window has the focus', async () => {
    const w = (world = new World());
    await w.startDisplay();
    await w.startWindowManager();
    await w.startBus(false, { activation: true });
    const d = (driver = new Driver(w));
    await d.start();
    await d.pageReady();
    await d.invoke('app_ready');
    const [id] = await waitFor('the window', () => {
      const shown = w.windows(true);
      return shown.length ? shown : undefined;
    });
    w.run('xdotool', ['windowactivate', '--sync', id!]);
    w.run('xdotool', ['mousemove', '--sync', '400', '300']);
    await waitFor('the window to be active', async () =>
      (await frame(d, false)) === true ? true : undefined,
    );
    // Still: no movement, however idle.
    expect(await frame(d, true)).toBe(false);
    expect(await frame(d, true)).toBe(false);
    w.run('xdotool', ['mousemove', '--sync', '410', '300']);
    expect(await frame(d, true)).toBe(true);
    expect(await frame(d, true)).toBe(false);
    // A release forgets the position: the next reading counts as movement.
    expect(await frame(d, null)).toBe(false);
    expect(await frame(d, false)).toBe(true);
    // Hidden in the tray (or here: not shown), there is nothing to read.
    w.run('xdotool', ['windowunmap', '--sync', id!]);
    expect(await frame(d, true)).toBe(false);
    expect(await frame(d, true)).toBe(false);
  });
});
