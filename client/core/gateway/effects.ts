import type { GatewayEvent, ReadySnapshot, StageState } from '@jabberden/contract';
import type { QueryClient } from '@tanstack/react-query';
import type { GatewayPort } from '../seams.ts';

// Cached route answers that realtime events make stale. The stores follow the
// events themselves; these routes are only refetched (when in use).

type Invalidate = (queryKey: readonly unknown[]) => void;

/** What the stage's history and statistics depend on: which item is current and whether it plays. */
const stagePhase = (stage: StageState) => `${stage.current?.id ?? ''}|${stage.playback.status}`;

/** Builds the reaction to snapshots and events; `invalidate` marks queries by key prefix. */
export function queryEffects(invalidate: Invalidate) {
  const seen = new Map<string, { rev: number; phase: string }>();

  return {
    ready(snapshot: ReadySnapshot): void {
      seen.clear();
      for (const stage of snapshot.stages)
        seen.set(stage.channelId, { rev: stage.rev, phase: stagePhase(stage) });
    },
    event(event: GatewayEvent): void {
      switch (event.type) {
        case 'stage.updated': {
          const { stage } = event;
          const held = seen.get(stage.channelId);
          if (held && held.rev >= stage.rev) return; // stale, as in the stages store
          const phase = stagePhase(stage);
          seen.set(stage.channelId, { rev: stage.rev, phase });
          if (held?.phase === phase) return;
          const params = { params: { id: stage.channelId } };
          invalidate(['stage.log', params]);
          invalidate(['stage.stats', params]);
          invalidate(['stage.leftOff', params]);
          return;
        }
        case 'channel.deleted':
          seen.delete(event.channelId);
          return;
        case 'soundboards.changed':
          invalidate(
            event.channelId === null
              ? ['soundboards.list']
              : ['soundboards.list', { query: { channelId: event.channelId } }],
          );
          return;
        case 'playlists.changed':
          invalidate(['playlists.list']);
          invalidate(
            event.playlistId === null
              ? ['playlists.get']
              : ['playlists.get', { params: { id: event.playlistId } }],
          );
          return;
        case 'dumpert.synced':
          invalidate(['dumpert.status']);
          invalidate(['dumpert.reeten']);
          return;
      }
    },
  };
}

/** Links the cache reactions to the gateway; returns the unlink. */
export function linkQueryEffects(
  gateway: Pick<GatewayPort, 'onReady' | 'onAny'>,
  client: QueryClient,
): () => void {
  // Keys are [route name, input]; a partial input matches every query that contains it.
  const effects = queryEffects((queryKey) => void client.invalidateQueries({ queryKey }));
  const offs = [gateway.onReady((s) => effects.ready(s)), gateway.onAny((e) => effects.event(e))];
  return () => offs.forEach((off) => off());
}
