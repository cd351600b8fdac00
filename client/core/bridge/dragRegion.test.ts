import { afterEach, describe, expect, it, vi } from 'vitest';
import { installDragRegions } from './dragRegion.ts';

afterEach(() => {
  document.body.innerHTML = '';
});

function press(target: Element, detail = 1) {
  target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail }));
}

describe('drag regions', () => {
  it('moves or maximises the window from a drag region, never from its controls', () => {
    document.body.innerHTML = '<header data-drag-region><span id="t">Titel</span><button id="b">Knop</button></header><p id="o">elders</p>';
    const invoke = vi.fn(async () => null);
    const off = installDragRegions({ isHost: true, invoke }, document);
    press(document.getElementById('t')!);
    press(document.getElementById('t')!, 2);
    press(document.getElementById('b')!);
    press(document.getElementById('o')!);
    off();
    press(document.getElementById('t')!);
    expect(invoke.mock.calls).toEqual([['plugin:window|start_dragging'], ['plugin:window|toggle_maximize']]);
  });

  it('does nothing in a browser', () => {
    document.body.innerHTML = '<header data-drag-region id="h"></header>';
    const invoke = vi.fn(async () => null);
    installDragRegions({ isHost: false, invoke }, document);
    press(document.getElementById('h')!);
    expect(invoke).not.toHaveBeenCalled();
  });
});
