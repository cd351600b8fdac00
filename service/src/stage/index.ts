import type { ServiceCore } from '../core.ts';
import { dumpertOf } from '../dumpert/index.ts';
import { StageEngine, type Timers } from './engine.ts';

// The routes and the gateway reach the stages of their service through its core.
const engines = new WeakMap<ServiceCore, StageEngine>();

/**
 * Starts the stages of a service: loads them, and follows who watches and which channels
 * go. `close` pauses them; call it before the storage closes.
 */
export async function startStages(
  core: ServiceCore,
  timers?: Timers,
): Promise<{ engine: StageEngine; close(): Promise<void> }> {
  const engine = new StageEngine({
    store: core.storage,
    publish: (event) => core.publishAll(event),
    watchers: (channelId) => core.watchers.userIds(channelId),
    now: core.now,
    dumpert: dumpertOf(core),
    ...(timers ? { timers } : {}),
  });
  await engine.start();
  const unsubscribe = core.bus.subscribe((m) => {
    if (m.type !== 'event') return;
    if (m.event.type === 'stage.watchers') engine.watchersChanged(m.event.watchers.channelId);
    else if (m.event.type === 'channel.deleted') engine.forget(m.event.channelId);
  });
  engines.set(core, engine);
  return {
    engine,
    async close() {
      unsubscribe();
      await engine.close();
    },
  };
}

export function stagesOf(core: ServiceCore): StageEngine | null {
  return engines.get(core) ?? null;
}

export { StageEngine, idleStage, realTimers, type Timers, type StageDeps } from './engine.ts';
