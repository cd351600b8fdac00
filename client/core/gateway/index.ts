import { queryClient } from '../query.ts';
import { plugGateway } from '../seams.ts';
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
