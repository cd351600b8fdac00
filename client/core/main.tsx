import { createRoot } from 'react-dom/client';
import { log } from './log.ts';
import { Boot } from './root/Boot.tsx';

// The splash is drawn from this small chunk, so the host can show its window while the rest of
// the client is still being read; start.tsx then takes over the same root.
const container = document.getElementById('root');
if (!container) throw new Error('index.html has no #root');
const root = createRoot(container);
root.render(<Boot />);
import('./start.tsx').then(
  ({ start }) => start(root),
  (error: unknown) => log.error('the client could not start', error),
);
