import type { ChannelProps } from '../registry.tsx';
import { Pending } from './Pending.tsx';

export function Stage(_: ChannelProps) {
  return <Pending title="Podium">Hier kijk en luister je straks samen.</Pending>;
}

export function Details(_: ChannelProps) {
  return <Pending title="Wachtrij en geschiedenis" compact />;
}
