import * as Tooltip from '@radix-ui/react-tooltip';
import type { StageState } from '@jabberden/contract';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { modules, plugModule } from '../modules/registry.tsx';
import { channelsStore } from '../stores/channels.ts';
import { channel, playingStage, readState, stage } from '@jabberden/contract/testing';
import { stagesStore } from '../stores/stages.ts';
import { UI_DEFAULTS, uiStore } from '../stores/ui.ts';
import { RoomBody } from './RoomBody.tsx';

// The stage module decides which stage is watched; here it is always #films.
let watched: string | null = 'c2';
beforeAll(() => {
  plugModule('stage', {
    ...modules.stage,
    useWatchedChannel: () => watched,
    Stage: ({ channelId, collapsed }) => (
      <p>
        stage {channelId} {collapsed ? 'folded' : 'open'}
      </p>
    ),
    Details: ({ channelId, tab }) => (
      <p>
        details {channelId} {tab}
      </p>
    ),
  });
});

const algemeen = channel('c1', { name: 'algemeen' });
const films = channel('c2', { name: 'films' });

function setup(ui: Partial<typeof UI_DEFAULTS>, watchedStage: StageState | null) {
  uiStore.setState({ ...structuredClone(UI_DEFAULTS), ...ui });
  channelsStore.setState({
    channels: { c1: algemeen, c2: films },
    readStates: { c1: readState('c1', { unreadCount: 3 }) },
  });
  stagesStore.setState({ stages: watchedStage ? { c2: watchedStage } : {} });
  return render(
    <Tooltip.Provider>
      <RoomBody channel={algemeen} />
    </Tooltip.Provider>,
  );
}

const youtubeStage = playingStage('c2', 4, 'q1');
const withSource = (s: StageState, source: string): StageState =>
  ({ ...s, current: { ...s.current!, media: { ...s.current!.media, source } } }) as StageState;

afterEach(() => {
  watched = 'c2';
  stagesStore.setState({ stages: {} }, true);
});

describe('room body', () => {
  it('hands the stage its collapsed flag and heads the room with the channel name', () => {
    setup({ roomLayout: 'current', stageCollapsed: true }, null);
    expect(screen.getByRole('heading', { level: 1, name: 'algemeen' })).toBeTruthy();
    expect(screen.getByRole('region', { name: 'Podium' }).textContent).toBe('stage c1 folded');
  });

  it('shows the watched stage details in current, and goes back to the chat from there', () => {
    setup({ roomLayout: 'current', roomTab: 'comments' }, withSource(youtubeStage, 'youtube'));
    const pane = screen.getByRole('complementary', { name: 'Podium' });
    expect(pane.textContent).toContain('details c2 comments');
    expect(pane.textContent).toContain('#films');
    const back = screen.getByRole('button', {
      name: 'Terug naar Chat #algemeen 3 ongelezen berichten',
    });
    fireEvent.click(back);
    expect(uiStore.getState().roomTab).toBe('chat');
    expect(screen.getByRole('complementary', { name: 'Chat' })).toBeTruthy();
  });

  it('falls back to the chat when the watched media has no comments', () => {
    setup({ roomLayout: 'current', roomTab: 'comments' }, withSource(youtubeStage, 'soundcloud'));
    expect(uiStore.getState().roomTab).toBe('chat');
    expect(screen.queryByRole('complementary', { name: 'Podium' })).toBeNull();
    expect(screen.getByRole('complementary', { name: 'Chat' })).toBeTruthy();
  });

  it('keeps the tab while a side panel covers it', () => {
    setup({ roomLayout: 'current', roomTab: 'queue', sidePanel: 'library' }, stage('c2', 1));
    expect(uiStore.getState().roomTab).toBe('queue');
    expect(screen.getByRole('complementary', { name: 'Bibliotheek' })).toBeTruthy();
  });

  it('closes the details in classic with the icon button, leaving no side pane', () => {
    setup({ roomLayout: 'classic', roomTab: 'queue' }, withSource(youtubeStage, 'dumpert'));
    fireEvent.click(screen.getByRole('button', { name: 'Podiumdetails sluiten' }));
    expect(uiStore.getState().roomTab).toBe('chat');
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(screen.getByRole('region', { name: 'Chat' })).toBeTruthy();
  });

  it('in cinema, the chat pane closes the chat and unfolds the stage', () => {
    setup(
      {
        roomLayout: 'cinema',
        cinemaChatOpen: true,
        cinema: { stageCollapsed: true, soundboardCollapsed: true },
      },
      null,
    );
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Chat sluiten' })));
    expect(uiStore.getState()).toMatchObject({
      cinemaChatOpen: false,
      cinema: { stageCollapsed: false },
    });
    expect(screen.queryByRole('complementary', { name: 'Chat' })).toBeNull();
  });

  it('moves the focus back to the header toggle when a side panel closes', async () => {
    const { container } = setup({ roomLayout: 'current', sidePanel: 'members' }, null);
    const toggle = document.createElement('button');
    toggle.dataset.toggle = 'members';
    container.append(toggle);
    fireEvent.click(screen.getByRole('button', { name: 'Leden sluiten' }));
    expect(uiStore.getState().sidePanel).toBeNull();
    await new Promise((r) => requestAnimationFrame(r));
    expect(document.activeElement).toBe(toggle);
  });
});
