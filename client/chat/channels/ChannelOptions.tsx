import * as Menu from '@radix-ui/react-dropdown-menu';
import { permissionsFor, type Channel } from '@jabberden/contract';
import { useState } from 'react';
import { meOf, useSession } from '../../core/session/index.ts';
import { ConfirmDialog } from '../../core/ui/dialogs.tsx';
import { useMenuFollowUp } from '../../core/ui/focus.ts';
import { MoreIcon } from '../../core/ui/icons.tsx';
import { deleteChannel, type ChannelActionDeps } from './actions.ts';
import { EditChannelDialog } from './ChannelDialog.tsx';
import { DELETE_DIALOG } from './form.ts';
import { channelActions, channelMoves } from './install.ts';
import { channelOptions, optionsLabel } from './look.ts';
import { moveChannel, type MoveDeps } from './move.ts';

// Selects plain values: a fresh permissions object per read would redraw for ever.
export function useChannelPermissions() {
  const id = useSession((s) => meOf(s)?.id ?? null);
  const role = useSession((s) => meOf(s)?.role ?? null);
  return permissionsFor(id !== null && role !== null ? { id, role } : null);
}

/** The open channel's options menu, with the edit and delete dialogs it leads to. */
export function ChannelOptions({
  channel,
  orderedIds,
  horizontal,
  actions = channelActions,
  moves = channelMoves,
}: {
  channel: Channel;
  orderedIds: readonly string[];
  horizontal: boolean;
  actions?: ChannelActionDeps;
  moves?: MoveDeps;
}) {
  const can = useChannelPermissions();
  const [dialog, setDialog] = useState<'edit' | 'delete' | null>(null);
  const [busy, setBusy] = useState(false);
  const { after, onCloseAutoFocus } = useMenuFollowUp();
  const options = channelOptions(channel, orderedIds, can, horizontal);
  if (options.length === 0) return null;

  const remove = async () => {
    setBusy(true);
    const gone = await deleteChannel(actions, channel);
    setBusy(false);
    if (gone) setDialog(null);
  };

  return (
    <>
      <Menu.Root>
        <Menu.Trigger className="icon-btn channel-options" aria-label={optionsLabel(channel.name)}>
          <MoreIcon size={14} />
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className="menu" align="start" sideOffset={4} onCloseAutoFocus={onCloseAutoFocus}>
            {options.map((option, at) => {
              if (option.kind === 'separator') return <Menu.Separator key={at} className="menu-separator" />;
              if (option.kind === 'edit')
                return (
                  <Menu.Item key={at} className="menu-item" onSelect={after(() => setDialog('edit'))}>
                    {option.label}
                  </Menu.Item>
                );
              if (option.kind === 'move')
                return (
                  <Menu.Item
                    key={at}
                    className="menu-item"
                    disabled={option.disabled}
                    onSelect={() => void moveChannel(moves, channel.id, { by: option.by })}
                  >
                    {option.label}
                  </Menu.Item>
                );
              return (
                <Menu.Item
                  key={at}
                  className="menu-item menu-item-danger"
                  disabled={option.disabled}
                  onSelect={after(() => setDialog('delete'))}
                >
                  {option.label}
                </Menu.Item>
              );
            })}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      {dialog === 'edit' && (
        <EditChannelDialog channel={channel} deps={actions} onClose={() => setDialog(null)} />
      )}
      <ConfirmDialog
        open={dialog === 'delete'}
        title={DELETE_DIALOG.title(channel.name)}
        description={DELETE_DIALOG.text}
        confirm={DELETE_DIALOG.confirm}
        busy={busy}
        onConfirm={() => void remove()}
        onClose={() => setDialog(null)}
      />
    </>
  );
}
