import type { Bridge } from './bridge.ts';

const INTERACTIVE = 'button, a, input, textarea, select, [role="button"], [role="menuitem"], [data-no-drag]';

/**
 * Inside the host, pressing on an element marked `data-drag-region` moves the
 * window and a double click toggles maximise, unless the press is on a control.
 */
export function installDragRegions(bridge: Pick<Bridge, 'isHost' | 'invoke'>, doc: Document = document): () => void {
  if (!bridge.isHost) return () => {};
  const onDown = (e: MouseEvent) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.closest('[data-drag-region]') || e.target.closest(INTERACTIVE)) return;
    const cmd = e.detail === 2 ? 'plugin:window|toggle_maximize' : 'plugin:window|start_dragging';
    bridge.invoke(cmd).catch(() => {});
  };
  doc.addEventListener('mousedown', onDown);
  return () => doc.removeEventListener('mousedown', onDown);
}
