import type { ChannelProps } from '../registry.tsx';
import { Pending } from './Pending.tsx';

export function ChannelChat(_: ChannelProps) {
  return <Pending title="Chat">Hier komen de berichten van dit kanaal en het invoerveld.</Pending>;
}
