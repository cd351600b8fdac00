import type { Channel } from '@jabberden/contract';
import { useEffect, useRef, type CSSProperties } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { modules } from '../modules/registry.tsx';
import { stagesStore } from '../stores/stages.ts';
import { uiStore, type UiState } from '../stores/ui.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { FOCUS_HOME } from '../ui/focus.ts';
import { ChatPane, SidePanelFrame, StageDetails } from './panes.tsx';
import { ResizeHandle, useElementSize } from './ResizeHandle.tsx';
import { detailsTabInForce, roomPlan, SEPARATOR, type RoomUi } from './rules.ts';
import './room.css';

const pickRoomUi = (s: UiState): RoomUi => ({
  roomLayout: s.roomLayout,
  classic: s.classic,
  cinema: s.cinema,
  stageCollapsed: s.stageCollapsed,
  soundboardCollapsed: s.soundboardCollapsed,
  sidePanel: s.sidePanel,
  roomTab: s.roomTab,
  cinemaChatOpen: s.cinemaChatOpen,
  sidePanelWidth: s.sidePanelWidth,
  classicStageHeight: s.classicStageHeight,
  soundsHeight: s.soundsHeight,
});

/**
 * The room of a known channel: the stage column and the side pane in one row,
 * sized by the layout values of the UI store against the space the room has.
 */
export function RoomBody({ channel }: { channel: Channel }) {
  const ui = useStore(uiStore, useShallow(pickRoomUi));
  const watchedId = modules.stage.useWatchedChannel();
  const watched = useStore(stagesStore, (s) =>
    watchedId === null ? undefined : s.stages[watchedId],
  );
  const tab = detailsTabInForce(ui.roomTab, watched);

  const roomRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<HTMLDivElement>(null);
  const room = useElementSize(roomRef);
  const column = useElementSize(columnRef);
  // The two sections of the column share what the separator leaves.
  const plan = roomPlan(ui, tab, { width: room.width, columnHeight: column.height - SEPARATOR });

  // A tab the watched stage no longer offers falls back to the chat.
  useEffect(() => {
    if (ui.sidePanel === null && ui.roomTab !== tab) uiStore.getState().backToChat();
  }, [ui.sidePanel, ui.roomTab, tab]);

  const { Stage } = modules.stage;
  const { Section } = modules.soundboard;
  const stageStyle: CSSProperties | undefined =
    plan.stageHeight === null ? undefined : { height: plan.stageHeight };
  const columnStyle: CSSProperties | undefined =
    plan.columnWidth === null ? undefined : { width: plan.columnWidth };
  const classes = [
    'room-body',
    `room-${plan.layout}`,
    plan.stageCollapsed ? 'room-stage-collapsed' : '',
    plan.soundboardCollapsed ? 'room-sounds-collapsed' : '',
  ].filter(Boolean);

  return (
    <div className={classes.join(' ')} ref={roomRef}>
      <h1 className="visually-hidden">{channel.name}</h1>
      <div
        className={plan.columnWidth === null ? 'room-column' : 'room-column room-column-narrow'}
        style={columnStyle}
        ref={columnRef}
      >
        <section className="room-panel room-stage" aria-label="Podium" style={stageStyle}>
          <CrashBoundary name="Het podium" resetKey={channel.id}>
            <Stage channelId={channel.id} collapsed={plan.stageCollapsed} />
          </CrashBoundary>
        </section>
        {plan.separator === 'stage' && (
          <ResizeHandle
            kind="stageHeight"
            label="Hoogte van het podium"
            value={plan.stageHeight ?? plan.stageRange.min}
            range={plan.stageRange}
            onChange={(v) => uiStore.getState().setStageHeight(v, column.height - SEPARATOR)}
          />
        )}
        {plan.separator === 'sounds' && (
          <ResizeHandle
            kind="soundsHeight"
            label="Hoogte van het soundboard"
            value={plan.soundsHeight ?? plan.soundsRange.min}
            range={plan.soundsRange}
            onChange={(v) => uiStore.getState().setSoundsHeight(v, column.height - SEPARATOR)}
          />
        )}
        {plan.separator === null && <div className="room-spacer" />}
        {plan.bottom === 'chat' ? (
          <section className="room-panel room-bottom room-chat" aria-label="Chat">
            <ChatPane channelId={channel.id} layout={plan.layout} />
          </section>
        ) : (
          <section
            className="room-panel room-bottom room-sounds"
            aria-label="Soundboard"
            style={plan.soundsHeight === null ? undefined : { height: plan.soundsHeight }}
          >
            <CrashBoundary name="Het soundboard">
              <Section channelId={channel.id} />
            </CrashBoundary>
          </section>
        )}
      </div>
      {plan.side && (
        <aside
          className={
            plan.sideWidth === null
              ? 'room-panel side-pane side-pane-stretched'
              : 'room-panel side-pane'
          }
          aria-label={plan.side.title}
          style={plan.sideWidth === null ? undefined : { width: plan.sideWidth }}
          // A member taken out of the panel's list (disabled) leaves the focus here.
          {...FOCUS_HOME}
        >
          {plan.sideWidth !== null && (
            <ResizeHandle
              kind="sidePane"
              label={`Breedte van ${plan.side.title}`}
              value={plan.sideWidth}
              range={plan.sideRange}
              onChange={(v) => uiStore.getState().setSidePanelWidth(v, room.width)}
              className="side-pane-handle"
            />
          )}
          {plan.side.kind === 'panel' && (
            <SidePanelFrame
              panel={plan.side.panel}
              title={plan.side.title}
              channelId={channel.id}
            />
          )}
          {plan.side.kind === 'details' && watchedId !== null && (
            <StageDetails
              openChannelId={channel.id}
              watchedChannelId={watchedId}
              tab={tab}
              layout={plan.layout}
            />
          )}
          {plan.side.kind === 'chat' && <ChatPane channelId={channel.id} layout={plan.layout} />}
        </aside>
      )}
    </div>
  );
}
