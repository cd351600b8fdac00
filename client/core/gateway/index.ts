import { queryClient } from '../query.ts';
import { plugGateway } from '../seams.ts';
// Every core store registers with the event dispatch on import.
import '../stores/index.ts';
import { GatewayClient } from './client.ts';
import { linkQueryEffects } from './effects.ts';

/** The page's one gateway client. Features subscribe to it and read `serverNow` from it. */
export const gatewayClient = new GatewayClient();

/** Plugs the gateway client into the session and the query cache; call once, before start-up. */
export function installGateway(): void {
  plugGateway(gatewayClient);
  linkQueryEffects(gatewayClient, queryClient);
}

/** The service clock in ms (local time plus the measured offset). */
export const serverNow = (): number => gatewayClient.serverNow();

export {
  GatewayClient,
  READY_WAIT_MS,
  closeReason,
  retryPause,
  type GatewayConfig,
  type GatewaySocket,
} from './client.ts';
export { ServerClock } from './clock.ts';
export { linkQueryEffects, queryEffects } from './effects.ts';
