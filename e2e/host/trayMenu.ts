// The host's tray icon and its menu in trayer's XEmbed tray, found and clicked with xwininfo
// and xdotool.
import { sleep, waitFor, type World } from './harness';

export interface Box {
  id: string;
  width: number;
  height: number;
  x: number;
  y: number;
}

/** The host's windows (main window, tray icon, open menu) with their place on the screen. */
export function hostWindows(w: World): Box[] {
  return w
    .run('xwininfo', ['-root', '-tree'])
    .stdout.split('\n')
    .flatMap((line) => {
      const m =
        /(0x[0-9a-f]+) "Jabberden": \("jabberden" "Jabberden"\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)/.exec(
          line,
        );
      return m ? [{ id: m[1]!, width: +m[2]!, height: +m[3]!, x: +m[4]!, y: +m[5]! }] : [];
    });
}

/** The tray icon, once the tray has embedded it. */
export const trayIcon = (w: World) => hostWindows(w).find((b) => b.width < 64);

export function clickIcon(w: World, icon: Box, button: 1 | 3) {
  const at = [String(icon.x + icon.width / 2), String(icon.y + icon.height / 2)];
  w.run('xdotool', ['mousemove', ...at, 'click', String(button)]);
}

// Rows of the menu (open, mute, deafen, leave, quit) as parts of its height: five items and
// two separators.
export const rows = {
  open: 12 / 114,
  mute: 35 / 114,
  deafen: 57 / 114,
  leave: 79 / 114,
  quit: 104 / 114,
};

/** Picks a row of the menu; a disabled row leaves the menu open, so a click outside shuts it. */
export async function choose(w: World, icon: Box, row: keyof typeof rows, enabled = true) {
  const before = new Set(hostWindows(w).map((b) => b.id));
  clickIcon(w, icon, 3);
  // The icon's tooltip is a new window too, but a single line high.
  const menu = await waitFor('the menu', () =>
    hostWindows(w).find((b) => !before.has(b.id) && b.height > 60),
  );
  w.run('xdotool', [
    'mousemove',
    String(menu.x + 30),
    String(Math.round(menu.y + menu.height * rows[row])),
  ]);
  await sleep(250);
  w.run('xdotool', ['click', '1']);
  if (!enabled) {
    // A disabled item leaves the menu open (the caller checks that nothing was sent); on a
    // busy display it may close anyway, so it is clicked away only while it is still there.
    await sleep(300);
    if (hostWindows(w).some((b) => b.id === menu.id))
      w.run('xdotool', ['mousemove', '600', '900', 'click', '1']);
  }
  await waitFor('the menu to close', () =>
    hostWindows(w).some((b) => b.id === menu.id) ? undefined : true,
  );
}
