import { useEffect, useState, type CSSProperties } from 'react';
import { useStore } from 'zustand';
import { MODULE_KEYS, modules } from '../modules/registry.tsx';
import { uiStore } from '../stores/ui.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { FOCUS_HOME } from '../ui/focus.ts';
import { ConnectionBanner } from './ConnectionBanner.tsx';
import { Header } from './Header.tsx';
import { RoomRoutes } from './RoomRoutes.tsx';
import { SettingsDialog } from './SettingsDialog.tsx';

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

/** The frame of every signed-in screen. */
export function AppShell() {
  const layout = useStore(uiStore, (s) => s.roomLayout);
  const storedWidth = useStore(uiStore, (s) => s.classicSidebarWidth);
  const openChannelId = useStore(uiStore, (s) => s.openChannelId);
  const windowWidth = useWindowWidth();
  const { RoomCard } = modules.voice;
  const { ChannelList } = modules.chat;
  const { Section } = modules.soundboard;
  const { SidebarHandle, sidebarWidth: laidOut } = modules.room;
  const sidebarWidth = laidOut(storedWidth, windowWidth);
  const style =
    layout === 'classic'
      ? ({ '--sidebar-width': `${sidebarWidth}px` } as CSSProperties)
      : undefined;

  return (
    <div className={`shell shell-${layout}`} style={style}>
      <div className="shell-header">
        <Header />
      </div>
      <div className="shell-banner">
        <ConnectionBanner />
      </div>
      {layout === 'classic' && (
        <aside className="shell-sidebar" aria-label="Zijbalk">
          <ChannelList horizontal={false} />
          <div className="sidebar-sounds">
            <CrashBoundary name="Het soundboard">
              <Section channelId={openChannelId} />
            </CrashBoundary>
          </div>
          <SidebarHandle windowWidth={windowWidth} />
        </aside>
      )}
      {/* Takes the focus when what held it is gone (a panel emptied, the banner's button). */}
      <main className="shell-room" {...FOCUS_HOME}>
        <RoomRoutes />
      </main>
      <div className="shell-voice">
        <CrashBoundary name="De spraakkamer" size="inline">
          <RoomCard />
        </CrashBoundary>
      </div>
      <div hidden>
        {MODULE_KEYS.map((key) => {
          const Background = modules[key].Background;
          return (
            <CrashBoundary key={key} name={`De achtergrond van ${key}`}>
              <Background />
            </CrashBoundary>
          );
        })}
      </div>
      <SettingsDialog />
      <modules.chat.NewChannelDialog />
    </div>
  );
}
