import { QueryClientProvider } from '@tanstack/react-query';
import * as Tooltip from '@radix-ui/react-tooltip';
import { useEffect } from 'react';
import { bridge } from '../bridge/index.ts';
import { queryClient } from '../query.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { ToastViewport } from '../ui/toast/ToastViewport.tsx';
import { PhaseSwitch } from './PhaseSwitch.tsx';

let announced = false;

export function Root() {
  // The host shows its window once the first screen is up.
  useEffect(() => {
    if (announced) return;
    announced = true;
    void bridge.announceReady();
  }, []);

  return (
    <QueryClientProvider client={queryClient}>
      {/* Tooltips open after half a second of hover and close as soon as the pointer leaves. */}
      <Tooltip.Provider delayDuration={500} skipDelayDuration={0} disableHoverableContent>
        <CrashBoundary name="Jabberden" size="lg">
          <PhaseSwitch />
        </CrashBoundary>
        <ToastViewport />
      </Tooltip.Provider>
    </QueryClientProvider>
  );
}
