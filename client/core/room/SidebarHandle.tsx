import { useStore } from 'zustand';
import { uiStore } from '../stores/ui.ts';
import { ResizeHandle } from './ResizeHandle.tsx';
import { sidebarRange, sidebarWidthIn } from './rules.ts';

/** The classic sidebar's width handle, on the sidebar's right edge. */
export function SidebarHandle({ windowWidth }: { windowWidth: number }) {
  const stored = useStore(uiStore, (s) => s.classicSidebarWidth);
  return (
    <ResizeHandle
      kind="sidebarWidth"
      label="Breedte van de zijbalk"
      value={sidebarWidthIn(stored, windowWidth)}
      range={sidebarRange(windowWidth)}
      onChange={(px) => uiStore.getState().setSidebarWidth(px, windowWidth)}
      className="sidebar-resizer"
    />
  );
}
