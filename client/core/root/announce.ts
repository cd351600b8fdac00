import { useEffect } from 'react';
import { bridge } from '../bridge/index.ts';

let announced = false;

/** The host shows its window once the first screen is up: tell it once, whoever renders first. */
export function useAnnounceReady(): void {
  useEffect(() => {
    if (announced) return;
    announced = true;
    void bridge.announceReady();
  }, []);
}
