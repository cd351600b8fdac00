import { ChannelCreationBody, limits, parse, type Channel } from '@jabberden/contract';

// The create and edit dialogs of a channel: their texts, their one form and its checks.

export const CHANNEL_DIALOG = {
  createTitle: 'Nieuw kanaal',
  createDescription: 'Elk kanaal heeft een chat, een spraakkamer en een eigen podium.',
  editTitle: (name: string) => `#${name} aanpassen`,
  createSubmit: 'Kanaal maken',
  editSubmit: 'Opslaan',
  cancel: 'Laat maar',
} as const;

export const CHANNEL_FIELDS = {
  name: { label: 'Naam', maxLength: limits.channelNameMax, placeholder: 'bijvoorbeeld filmavond' },
  topic: {
    label: 'Onderwerp',
    maxLength: limits.channelTopicMax,
    rows: 2,
    help: 'Staat bovenaan het kanaal. Mag leeg blijven.',
  },
} as const;

export const DELETE_DIALOG = {
  title: (name: string) => `#${name} verwijderen?`,
  text: "Het kanaal verdwijnt voor iedereen, met alles erin: de berichten met hun foto's en bestanden, de borden van het soundboard en het podium. Wie nu in de spraakkamer zit, gaat eruit. Dat is niet terug te draaien.",
  confirm: 'Verwijderen',
  done: (name: string) => `#${name} is verwijderd`,
} as const;

export const NAME_REQUIRED = 'Een kanaal heeft een naam nodig.';

export interface ChannelValues {
  name: string;
  topic: string;
}

export type ChannelFormErrors = Partial<Record<keyof ChannelValues, string>>;

export type ChannelFormCheck =
  { ok: true; body: { name: string; topic: string } } | { ok: false; errors: ChannelFormErrors };

/** The submitted form: the trimmed name and topic, or what is wrong with them. */
export function checkChannelForm(values: ChannelValues): ChannelFormCheck {
  const input = { name: values.name, topic: values.topic.trim() };
  const r = parse(ChannelCreationBody, input);
  if (r.ok) return { ok: true, body: { name: r.value.name, topic: r.value.topic } };
  const errors: ChannelFormErrors = {};
  for (const issue of r.issues) {
    const field = issue.path[0];
    if ((field !== 'name' && field !== 'topic') || errors[field]) continue;
    // The contract words the length bounds; only the missing name has the form's own sentence.
    errors[field] =
      field === 'name' && issue.code === 'too_small' ? NAME_REQUIRED : `${issue.message}.`;
  }
  return { ok: false, errors };
}

/** The values the edit dialog starts with. */
export const valuesOf = (channel: Pick<Channel, 'name' | 'topic'>): ChannelValues => ({
  name: channel.name,
  topic: channel.topic,
});
