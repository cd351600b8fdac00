import type { Channel, permissionsFor, ReadState } from '@jabberden/contract';
import type { UiFields } from '../../core/stores/ui.ts';
import { joinNames } from '../../core/members/names.ts';

// What an entry of the channel list shows and offers, as plain functions of the stores.

/** A count badge: nothing at 0, "99+" above 99. */
export function countText(n: number): string {
  if (n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

export type EntryWeight = 'bold' | 'semibold' | 'muted';

export type EntryBadge =
  { kind: 'mentions'; text: string; label: string } | { kind: 'unread'; label: string } | null;

export interface EntryLook {
  /** Bold with the accent marker for the open channel, semibold with unread messages, else muted. */
  weight: EntryWeight;
  badge: EntryBadge;
}

export const UNREAD_DOT_LABEL = 'Ongelezen';

export function entryLook(
  channelId: string,
  readState: ReadState | null | undefined,
  ui: { openChannelId: string | null; chatVisible: boolean },
): EntryLook {
  const unread = readState?.unreadCount ?? 0;
  const mentions = readState?.mentionCount ?? 0;
  const open = ui.openChannelId === channelId;
  const weight: EntryWeight = open ? 'bold' : unread > 0 || mentions > 0 ? 'semibold' : 'muted';
  let badge: EntryBadge = null;
  if (mentions > 0)
    badge = { kind: 'mentions', text: countText(mentions), label: `${mentions} keer genoemd` };
  else if (unread > 0 && !(open && ui.chatVisible))
    badge = { kind: 'unread', label: UNREAD_DOT_LABEL };
  return { weight, badge };
}

/** The mark of a channel whose stage is playing. */
export const STAGE_PLAYING_LABEL = 'Er speelt iets op het podium';

export const voiceLabel = (names: readonly string[]): string => `In spraak · ${joinNames(names)}`;

/** The entry's tooltip; the strip names who is in voice, the vertical list shows them below the entry. */
export function entryTooltip(
  channel: Pick<Channel, 'topic'>,
  voiceNames: readonly string[],
  horizontal: boolean,
): string {
  const parts: string[] = [];
  if (channel.topic !== '') parts.push(channel.topic);
  if (horizontal && voiceNames.length > 0) parts.push(voiceLabel(voiceNames));
  parts.push('Openen en meedoen met spraak');
  return parts.join(' · ');
}

export const chatOnlyLabel = (name: string): string => `Alleen chat van #${name} openen`;
export const optionsLabel = (name: string): string => `Opties van ${name}`;

export type ChannelOption =
  | { kind: 'edit'; label: string }
  | { kind: 'move'; by: -1 | 1; label: string; disabled: boolean }
  | { kind: 'separator' }
  | { kind: 'delete'; label: string; disabled: boolean };

/** The options a member may use on a channel, in menu order; the menu is offered when there is any. */
export function channelOptions(
  channel: Channel,
  orderedIds: readonly string[],
  can: Pick<
    ReturnType<typeof permissionsFor>,
    'manageChannel' | 'reorderChannels' | 'deleteChannel'
  >,
  horizontal: boolean,
): ChannelOption[] {
  const out: ChannelOption[] = [];
  if (can.manageChannel(channel)) out.push({ kind: 'edit', label: 'Naam en onderwerp' });
  if (can.reorderChannels()) {
    const at = orderedIds.indexOf(channel.id);
    out.push(
      { kind: 'move', by: -1, label: horizontal ? 'Naar links' : 'Omhoog', disabled: at <= 0 },
      {
        kind: 'move',
        by: 1,
        label: horizontal ? 'Naar rechts' : 'Omlaag',
        disabled: at < 0 || at >= orderedIds.length - 1,
      },
    );
  }
  if (can.deleteChannel()) {
    if (out.length > 0) out.push({ kind: 'separator' });
    out.push({ kind: 'delete', label: 'Verwijderen', disabled: orderedIds.length <= 1 });
  }
  return out;
}

export interface Activation {
  joinVoice: boolean;
  openChat: boolean;
}

/**
 * Activating an entry: join its voice room when the service offers voice and the
 * member is not in it already, and open the chat unless that would hide what the
 * member chose to look at.
 */
export function activateEntry(
  channelId: string,
  ui: Pick<
    UiFields,
    'openChannelId' | 'roomLayout' | 'cinemaChatOpen' | 'cinema' | 'sidePanel' | 'roomTab'
  >,
  voice: { offered: boolean | undefined; connectedChannelId: string | null },
): Activation {
  const joinVoice = (voice.offered ?? true) && voice.connectedChannelId !== channelId;
  const cinemaChatHidden =
    ui.roomLayout === 'cinema' && !ui.cinemaChatOpen && !ui.cinema.stageCollapsed;
  const wasOpen = ui.openChannelId === channelId;
  const lookingElsewhere = ui.sidePanel !== null || ui.roomTab !== 'chat';
  return { joinVoice, openChat: !cinemaChatHidden && !(wasOpen && lookingElsewhere) };
}
