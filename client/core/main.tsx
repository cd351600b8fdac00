import { bridge } from './bridge/index.ts';

void bridge;
