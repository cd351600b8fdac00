import type { Channel } from '@jabberden/contract';
import {
  checkChannelForm,
  DELETE_DIALOG,
  type ChannelFormErrors,
  type ChannelValues,
} from './form.ts';

// Creating, changing and deleting a channel. Each returns what the dialog shows
// next; the dialog itself only draws it.

export interface ChannelActionDeps {
  create(body: { name: string; topic: string }): Promise<Channel>;
  update(channelId: string, body: { name: string; topic: string }): Promise<Channel>;
  remove(channelId: string): Promise<unknown>;
  /** Stores a channel record returned by the service. */
  putChannel(channel: Channel): void;
  /** Forgets a channel everywhere, as `channel.deleted` does. */
  forgetChannel(channelId: string): void;
  openChannelId(): string | null;
  /** Replaces the route with `/`. */
  goHome(): void;
  toastSuccess(title: string): void;
  toastError(failure: unknown): void;
  /** The Dutch text of a failure. */
  failureText(failure: unknown): string;
}

export type FormOutcome =
  | { ok: true; channel: Channel }
  | { ok: false; errors: ChannelFormErrors }
  | { ok: false; failure: string };

async function submit(
  deps: ChannelActionDeps,
  values: ChannelValues,
  send: (body: { name: string; topic: string }) => Promise<Channel>,
): Promise<FormOutcome> {
  const check = checkChannelForm(values);
  if (!check.ok) return check;
  try {
    const channel = await send(check.body);
    deps.putChannel(channel);
    return { ok: true, channel };
  } catch (failure) {
    return { ok: false, failure: deps.failureText(failure) };
  }
}

/** The create dialog's submit; on success the caller opens `/c/{id}` with the composer focused. */
export const createChannel = (deps: ChannelActionDeps, values: ChannelValues) =>
  submit(deps, values, (body) => deps.create(body));

/** The edit dialog's submit. */
export const updateChannel = (deps: ChannelActionDeps, channelId: string, values: ChannelValues) =>
  submit(deps, values, (body) => deps.update(channelId, body));

/** Deletes after the confirmation; leaves the route when it was the open channel. */
export async function deleteChannel(
  deps: ChannelActionDeps,
  channel: Pick<Channel, 'id' | 'name'>,
): Promise<boolean> {
  try {
    await deps.remove(channel.id);
  } catch (failure) {
    deps.toastError(failure);
    return false;
  }
  const wasOpen = deps.openChannelId() === channel.id;
  deps.forgetChannel(channel.id);
  if (wasOpen) deps.goHome();
  deps.toastSuccess(DELETE_DIALOG.done(channel.name));
  return true;
}
