import { bridge } from '../bridge/index.ts';
import { createSecrets } from './secrets.ts';

export const secrets = createSecrets(bridge);
