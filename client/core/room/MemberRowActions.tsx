import * as ContextMenu from '@radix-ui/react-context-menu';
import type { User } from '@jabberden/contract';
import type { ReactElement } from 'react';
import { MemberActionItems, MemberActionsButton, useMemberActions } from '../account/index.ts';

/**
 * A member row with the member actions, when the signed-in member may take
 * any: as the row's context menu and as the button "{displayName} beheren".
 */
export function MemberRowActions({ user, children }: { user: User; children: ReactElement }) {
  const { items, dialogs } = useMemberActions(user, 'panel');
  if (items.length === 0) {
    return (
      <>
        {children}
        {dialogs}
      </>
    );
  }
  return (
    <>
      <ContextMenu.Root modal={false}>
        <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
        <ContextMenu.Portal>
          <ContextMenu.Content className="menu">
            <MemberActionItems
              items={items}
              parts={{ Item: ContextMenu.Item, Separator: ContextMenu.Separator }}
            />
          </ContextMenu.Content>
        </ContextMenu.Portal>
      </ContextMenu.Root>
      <MemberActionsButton user={user} items={items} className="icon-btn member-menu-btn" />
      {dialogs}
    </>
  );
}
