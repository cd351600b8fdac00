import * as ContextMenu from '@radix-ui/react-context-menu';
import * as Menu from '@radix-ui/react-dropdown-menu';
import { permissionsFor, type Channel } from '@jabberden/contract';
import { useState, type ComponentType, type ReactElement, type ReactNode } from 'react';
import { meOf, useSession } from '../../core/session/index.ts';
import { ConfirmDialog } from '../../core/ui/dialogs.tsx';
import { useMenuFollowUp } from '../../core/ui/focus.ts';
import { MoreIcon } from '../../core/ui/icons.tsx';
import { deleteChannel, type ChannelActionDeps } from './actions.ts';
import { EditChannelDialog } from './ChannelDialog.tsx';
import { DELETE_DIALOG } from './form.ts';
import { channelActions, channelMoves } from './install.ts';
import { channelOptions, optionsLabel, type ChannelOption } from './look.ts';
import { moveChannel, type MoveDeps } from './move.ts';

// Selects plain values: a fresh permissions object per read would redraw for ever.
export function useChannelPermissions() {
  const id = useSession((s) => meOf(s)?.id ?? null);
  const role = useSession((s) => meOf(s)?.role ?? null);
  return permissionsFor(id !== null && role !== null ? { id, role } : null);
}

interface ItemProps {
  className?: string;
  disabled?: boolean;
  onSelect?: (event: Event) => void;
  children?: ReactNode;
}

/** The items of either menu: the button's and the context menu share every option. */
function OptionItems({
  options,
  Item,
  Separator,
  onEdit,
  onMove,
  onDelete,
}: {
  options: readonly ChannelOption[];
  Item: ComponentType<ItemProps>;
  Separator: ComponentType<{ className?: string }>;
  onEdit: () => void;
  onMove: (by: -1 | 1) => void;
  onDelete: () => void;
}) {
  return options.map((option, at) => {
    switch (option.kind) {
      case 'separator':
        return <Separator key={at} className="menu-separator" />;
      case 'edit':
        return (
          <Item key={at} className="menu-item" onSelect={onEdit}>
            {option.label}
          </Item>
        );
      case 'move':
        return (
          <Item
            key={at}
            className="menu-item"
            disabled={option.disabled}
            onSelect={() => onMove(option.by)}
          >
            {option.label}
          </Item>
        );
      case 'delete':
        return (
          <Item
            key={at}
            className="menu-item menu-item-danger"
            disabled={option.disabled}
            onSelect={onDelete}
          >
            {option.label}
          </Item>
        );
    }
  });
}

/**
 * A channel entry's options: the context menu around the entry and, when asked
 * for (the open channel), the options button inside it, with the edit and delete
 * dialogs both lead to. `children` draws the entry, given the button or null.
 */
export function ChannelOptions({
  channel,
  orderedIds,
  horizontal,
  withButton,
  children,
  actions = channelActions,
  moves = channelMoves,
}: {
  channel: Channel;
  orderedIds: readonly string[];
  horizontal: boolean;
  withButton: boolean;
  children: (button: ReactNode) => ReactElement;
  actions?: ChannelActionDeps;
  moves?: MoveDeps;
}) {
  const can = useChannelPermissions();
  const [dialog, setDialog] = useState<'edit' | 'delete' | null>(null);
  const [busy, setBusy] = useState(false);
  const button = useMenuFollowUp();
  const context = useMenuFollowUp();
  const options = channelOptions(channel, orderedIds, can, horizontal);
  if (options.length === 0) return children(null);

  const remove = async () => {
    setBusy(true);
    const gone = await deleteChannel(actions, channel);
    setBusy(false);
    if (gone) setDialog(null);
  };
  const items = (follow: typeof button, Item: ComponentType<ItemProps>, Separator: ComponentType<{ className?: string }>) => (
    <OptionItems
      options={options}
      Item={Item}
      Separator={Separator}
      onEdit={follow.after(() => setDialog('edit'))}
      onMove={(by) => void moveChannel(moves, channel.id, { by })}
      onDelete={follow.after(() => setDialog('delete'))}
    />
  );

  const optionsButton = withButton ? (
    <Menu.Root>
      <Menu.Trigger className="icon-btn channel-options" aria-label={optionsLabel(channel.name)}>
        <MoreIcon size={14} />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          className="menu"
          align="start"
          sideOffset={4}
          onCloseAutoFocus={button.onCloseAutoFocus}
        >
          {items(button, Menu.Item, Menu.Separator)}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  ) : null;

  return (
    <>
      <ContextMenu.Root>
        <ContextMenu.Trigger asChild>{children(optionsButton)}</ContextMenu.Trigger>
        <ContextMenu.Portal>
          <ContextMenu.Content
            className="menu"
            aria-label={optionsLabel(channel.name)}
            onCloseAutoFocus={context.onCloseAutoFocus}
          >
            {items(context, ContextMenu.Item, ContextMenu.Separator)}
          </ContextMenu.Content>
        </ContextMenu.Portal>
      </ContextMenu.Root>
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
