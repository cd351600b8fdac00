import type { StageState } from '@jabberden/contract';
import { playingStage, queueItem, youtubeItem } from '@jabberden/contract/testing';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { connectionStore } from '../../core/stores/connection.ts';
import { stagesStore } from '../../core/stores/stages.ts';
import { StageCommands } from '../commands.ts';
import { emptyView } from '../engine.ts';
import { DEFAULT_VOLUME, type StageHost } from '../host.ts';
import { hostStore } from '../area/running.ts';
import { StageDetails } from './QueuePanel.tsx';

// The queue panel against the stages store, with real commands that record what they send.

const titled = (id: string, title: string) => queueItem(id, { media: youtubeItem({ title }) });

function setup(state: StageState) {
  const sent: unknown[] = [];
  const commands = new StageCommands({
    command: (async (_channelId: string, cmd: unknown) => {
      sent.push(cmd);
      return stagesStore.getState().stages[state.channelId]!;
    }) as never,
    resume: vi.fn() as never,
    accept: () => {},
    showError: () => {},
  });
  hostStore.setState({
    host: {
      engine: { view: createStore(() => emptyView()) },
      commands,
      volume: createStore(() => DEFAULT_VOLUME),
    } as unknown as StageHost,
  });
  stagesStore.setState({ stages: { [state.channelId]: state } });
  render(<StageDetails channelId={state.channelId} tab="queue" />);
  return sent;
}

// jsdom has no DragEvent: a mouse event of the same type carries the pointer's place.
const pointerAt = (type: string, clientY: number) =>
  new MouseEvent(type, { bubbles: true, cancelable: true, clientY });

const rows = () => Array.from(document.querySelectorAll('.stage-queue-row'));

beforeEach(() => connectionStore.setState({ status: { state: 'ready' }, synced: true }));
afterEach(() => {
  hostStore.setState({ host: null });
  stagesStore.setState({ stages: {} });
});

describe('the queue panel', () => {
  const three = () =>
    playingStage('c1', 1, 'now', {
      queue: [titled('a', 'Een'), titled('b', 'Twee'), titled('c', 'Drie')],
    });

  it('sends nothing for a row dropped onto the lower half of the row just above it', () => {
    const sent = setup(three());
    const [first] = rows();
    const handle = screen.getByRole('button', { name: 'Twee verplaatsen' });
    vi.spyOn(first!, 'getBoundingClientRect').mockReturnValue({ top: 0, height: 40 } as DOMRect);
    fireEvent.dragStart(handle, { dataTransfer: { setData: () => {}, effectAllowed: '' } });
    fireEvent(first!, pointerAt('dragover', 30));
    fireEvent(first!, pointerAt('drop', 30));
    expect(sent).toEqual([]);
    // The upper half of the first row puts it on top.
    fireEvent.dragStart(handle, { dataTransfer: { setData: () => {}, effectAllowed: '' } });
    fireEvent(first!, pointerAt('drop', 5));
    expect(sent).toEqual([{ type: 'move', itemId: 'b', toIndex: 0 }]);
  });

  it('moves a row by keys on its handle, within the queue', () => {
    const sent = setup(three());
    fireEvent.keyDown(screen.getByRole('button', { name: 'Een verplaatsen' }), { key: 'ArrowUp' });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Een verplaatsen' }), {
      key: 'ArrowDown',
    });
    expect(sent).toEqual([{ type: 'move', itemId: 'a', toIndex: 1 }]);
  });

  it('asks before clearing, naming how many go', async () => {
    const sent = setup(three());
    fireEvent.click(screen.getByRole('button', { name: 'Wachtrij leegmaken' }));
    expect(
      screen.getByText(
        'De 3 dingen die nog klaarstaan, gaan eruit, voor iedereen. Wat nu speelt, speelt door.',
      ),
    ).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Leegmaken' })));
    expect(sent).toEqual([{ type: 'clear' }]);
  });

  it('takes no action while offline', () => {
    const sent = setup(three());
    act(() => connectionStore.setState({ status: { state: 'waiting', attempt: 1, retryAt: 0 } }));
    for (const b of screen.getAllByRole('button', { name: 'Speel nu af, voor iedereen' }))
      fireEvent.click(b);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Twee verplaatsen' }), { key: 'ArrowUp' });
    expect(sent).toEqual([]);
    expect(screen.getByRole('button', { name: 'Twee verplaatsen' }).getAttribute('draggable')).toBe(
      'false',
    );
  });

  it('offers the library instead of an empty list', () => {
    setup(playingStage('c1', 1, 'now'));
    expect(screen.getByRole('button', { name: 'Kies iets uit de bibliotheek' })).toBeTruthy();
    expect(rows()).toHaveLength(0);
  });
});
