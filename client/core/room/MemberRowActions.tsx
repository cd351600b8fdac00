import * as ContextMenu from '@radix-ui/react-context-menu';
import type { User } from '@jabberden/contract';
import type { ReactElement } from 'react';
import { MemberActionItems, MemberActionsButton, useMemberActions } from '../members/index.ts';

/**
 * A member row with the member actions, when the signed-in member may take
 * any: as the row's context menu and as the button "{displayName} beheren".
 */
export function MemberRowActions({ user, children }: { user: User; children: ReactElement }) {
  const actions = useMemberActions(user, 'panel');
  if (actions.items.length === 0) {
    return (
      <>
        {children}
        {actions.dialogs}
      </>
    );
  }
  return (
    <>
      <ContextMenu.Root modal={false}>
        <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
        <ContextMenu.Portal>
          <ContextMenu.Content className="menu" onCloseAutoFocus={actions.onMenuClose}>
            <MemberActionItems
              items={actions.items}
              parts={{ Item: ContextMenu.Item, Separator: ContextMenu.Separator }}
            />
          </ContextMenu.Content>
        </ContextMenu.Portal>
      </ContextMenu.Root>
      <MemberActionsButton user={user} actions={actions} className="icon-btn member-menu-btn" />
      {actions.dialogs}
    </>
  );
}
