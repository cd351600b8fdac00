import { Pending } from './Pending.tsx';

export function Panel(_: { channelId: string | null }) {
  return <Pending title="Bibliotheek">Hier komen afspeellijsten, YouTube en Dumpert.</Pending>;
}

export function ConnectionsSettings() {
  return <Pending>Hier koppel je straks je eigen Spotify.</Pending>;
}
