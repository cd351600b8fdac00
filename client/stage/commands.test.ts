import type { StageCommand, StageState } from '@jabberden/contract';
import { playingStage, stage } from '@jabberden/contract/testing';
import { describe, expect, it, vi } from 'vitest';
import { isBusy, StageCommands } from './commands.ts';

/** A service whose answers the test releases one by one. */
function setup() {
  const sent: Array<{
    channelId: string;
    command: StageCommand;
    answer(state?: StageState, error?: unknown): void;
  }> = [];
  const accepted: StageState[] = [];
  const errors: unknown[] = [];
  const commands = new StageCommands({
    command: (channelId, command) =>
      new Promise<StageState>((resolve, reject) => {
        sent.push({
          channelId,
          command,
          answer: (state = stage(channelId, sent.length), error) =>
            error ? reject(error) : resolve(state),
        });
      }),
    resume: (channelId) => Promise.resolve(stage(channelId, 9)),
    accept: (state) => accepted.push(state),
    showError: (e) => errors.push(e),
  });
  const flush = () => vi.waitFor(() => Promise.resolve());
  return { commands, sent, accepted, errors, flush, state: () => commands.store.getState() };
}

describe('busy keys', () => {
  it('refuses a second command under the same key until the answer, and applies the answer', async () => {
    const t = setup();
    const first = t.commands.skip('c1', 'q1');
    expect(isBusy(t.state(), 'c1', 'skip')).toBe(true);
    expect(await t.commands.skip('c1', 'q1')).toBe(false);
    expect(t.sent).toHaveLength(1);
    t.sent[0]?.answer(stage('c1', 4));
    expect(await first).toBe(true);
    expect(t.accepted).toEqual([stage('c1', 4)]);
    expect(isBusy(t.state(), 'c1', 'skip')).toBe(false);
    void t.commands.skip('c1', 'q1');
    expect(t.sent).toHaveLength(2);
  });

  it.each([
    ['another channel', () => ['c2', 'skip'] as const],
    ['another key', () => ['c1', 'clear'] as const],
  ])('does not block %s', async (_name, other) => {
    const t = setup();
    void t.commands.skip('c1', 'q1');
    const [channelId, key] = other();
    if (key === 'skip') void t.commands.skip(channelId, 'q1');
    else void t.commands.clear(channelId);
    expect(t.sent).toHaveLength(2);
  });

  it('keys per item: removing one item does not block removing another', () => {
    const t = setup();
    void t.commands.remove('c1', 'a');
    void t.commands.remove('c1', 'a');
    void t.commands.remove('c1', 'b');
    expect(t.sent.map((s) => s.command)).toEqual([
      { type: 'remove', itemId: 'a' },
      { type: 'remove', itemId: 'b' },
    ]);
  });

  it('a failure shows the error, applies nothing and frees the key', async () => {
    const t = setup();
    const run = t.commands.toggle(playingStage('c1', 1, 'q1'));
    const failure = new Error('Te veel tegelijk');
    t.sent[0]?.answer(undefined, failure);
    expect(await run).toBe(false);
    expect(t.errors).toEqual([failure]);
    expect(t.accepted).toEqual([]);
    expect(isBusy(t.state(), 'c1', 'toggle')).toBe(false);
  });

  it.each([
    [playingStage('c1', 1, 'q1'), { type: 'pause', itemId: 'q1' }],
    [stage('c1', 1), { type: 'resume' }],
  ])('toggle sends the opposite of the known status', (state, command) => {
    const t = setup();
    void t.commands.toggle(state);
    expect(t.sent[0]?.command).toEqual(command);
  });
});

describe('pending seeks', () => {
  it('shows the newest asked position and merges seeks made meanwhile into one', async () => {
    const t = setup();
    const first = t.commands.seek('c1', 'q1', 10_000);
    expect(t.state().pendingSeeks.c1).toEqual({ itemId: 'q1', positionMs: 10_000 });
    void t.commands.seek('c1', 'q1', 20_000);
    void t.commands.seek('c1', 'q1', 30_000);
    expect(t.state().pendingSeeks.c1?.positionMs).toBe(30_000);
    expect(t.sent).toHaveLength(1);
    t.sent[0]?.answer();
    await vi.waitFor(() => expect(t.sent).toHaveLength(2));
    // The first answer does not clear the newer seek.
    expect(t.state().pendingSeeks.c1?.positionMs).toBe(30_000);
    expect(t.sent[1]?.command).toEqual({ type: 'seek', itemId: 'q1', positionMs: 30_000 });
    t.sent[1]?.answer();
    expect(await first).toBe(true);
    expect(t.state().pendingSeeks.c1).toBeUndefined();
    expect(t.sent).toHaveLength(2);
  });

  it('a failed seek clears its pending position', async () => {
    const t = setup();
    const run = t.commands.seek('c1', 'q1', 5000);
    t.sent[0]?.answer(undefined, new Error('nee'));
    expect(await run).toBe(false);
    expect(t.state().pendingSeeks.c1).toBeUndefined();
    expect(t.errors).toHaveLength(1);
  });
});

it('after a reset, answers still on their way change nothing', async () => {
  const t = setup();
  const run = t.commands.skip('c1', 'q1');
  t.commands.reset();
  t.sent[0]?.answer(stage('c1', 5));
  await run;
  expect(t.accepted).toEqual([]);
  expect(t.state().busy).toEqual({});
});

it('resuming a play runs under the busy key resume', async () => {
  const t = setup();
  void t.commands.resume('c1');
  expect(await t.commands.resumePlay('c1', 'p1')).toBe(false);
  t.sent[0]?.answer();
  await vi.waitFor(() => expect(isBusy(t.state(), 'c1', 'resume')).toBe(false));
  expect(await t.commands.resumePlay('c1', 'p1')).toBe(true);
  expect(t.accepted.at(-1)).toEqual(stage('c1', 9));
});
