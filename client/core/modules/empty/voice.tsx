import { Pending } from './Pending.tsx';

export function RoomCard() {
  return (
    <Pending title="Spraakkamer" compact>
      Hier zie je straks met wie je praat.
    </Pending>
  );
}

export function VoiceSettings() {
  return <Pending>Hier kies je je microfoon, je uitvoer en je sneltoetsen.</Pending>;
}
