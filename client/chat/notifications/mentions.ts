import { excerpt, EXCERPT_NOTIFICATION, type Message } from '@jabberden/contract';

// When a message that names the member becomes a system notification, and what it says.

/** Notified message ids remembered, so a message that arrives twice notifies once. */
export const REMEMBERED_MENTIONS = 200;
/** The name for an author the users store does not know. */
export const SOMEBODY = 'Iemand';

export const TEST_NOTIFICATION = {
  title: 'Meldingen staan aan',
  body: 'Zo ziet het eruit als iemand je noemt terwijl je ergens anders bent.',
} as const;

/** The ids notified most recently, the oldest forgotten first. */
export class RecentIds {
  private readonly ids = new Set<string>();

  constructor(private readonly max = REMEMBERED_MENTIONS) {}

  has(id: string): boolean {
    return this.ids.has(id);
  }

  add(id: string): void {
    this.ids.delete(id);
    this.ids.add(id);
    // A Set iterates in insertion order: the first is the oldest.
    while (this.ids.size > this.max) this.ids.delete(this.ids.values().next().value as string);
  }

  clear(): void {
    this.ids.clear();
  }
}

export interface MentionContext {
  enabled: boolean;
  meId: string | null;
  isReading(channelId: string): boolean;
  notified: Pick<RecentIds, 'has'>;
}

/** Whether a new message is a mention of the member to notify about. */
export function isMentionToNotify(message: Message, context: MentionContext): boolean {
  const { meId } = context;
  return (
    context.enabled &&
    meId !== null &&
    message.kind === 'user' &&
    !message.deleted &&
    message.authorId !== null &&
    message.authorId !== meId &&
    message.mentions.includes(meId) &&
    !context.isReading(message.channelId) &&
    !context.notified.has(message.id)
  );
}

/** Title and body of the notification; the channel name is null when the channel is not known. */
export function mentionNotification(
  message: Pick<Message, 'content'>,
  authorName: string | null,
  channelName: string | null,
): { title: string; body: string } {
  const name = authorName ?? SOMEBODY;
  return {
    title: channelName === null ? `${name} noemde je` : `${name} noemde je in #${channelName}`,
    body: excerpt(message.content, EXCERPT_NOTIFICATION),
  };
}
