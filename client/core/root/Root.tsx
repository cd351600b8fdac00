import { QueryClientProvider } from '@tanstack/react-query';
import * as Tooltip from '@radix-ui/react-tooltip';
import { queryClient } from '../query.ts';
import { CrashBoundary } from '../ui/CrashBoundary.tsx';
import { ToastViewport } from '../ui/toast/ToastViewport.tsx';
import { useAnnounceReady } from './announce.ts';
import { PhaseSwitch } from './PhaseSwitch.tsx';

export function Root() {
  useAnnounceReady();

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
