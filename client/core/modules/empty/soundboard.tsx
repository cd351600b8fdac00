import { Pending } from './Pending.tsx';

export function Section(_: { channelId: string | null }) {
  return (
    <Pending title="Soundboard" compact>
      Hier staan straks de geluiden van dit kanaal.
    </Pending>
  );
}
