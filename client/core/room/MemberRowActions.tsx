import * as ContextMenu from '@radix-ui/react-context-menu';
import * as Menu from '@radix-ui/react-dropdown-menu';
import type { User } from '@jabberden/contract';
import type { ReactElement } from 'react';
import { MemberActionItems, useMemberActions } from '../account/index.ts';
import { MoreIcon } from '../account/parts.tsx';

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
      <Menu.Root modal={false}>
        <Menu.Trigger
          className="icon-btn member-menu-btn"
          aria-label={`${user.displayName} beheren`}
        >
          <MoreIcon />
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className="menu" align="end" sideOffset={4}>
            <MemberActionItems
              items={items}
              parts={{ Item: Menu.Item, Separator: Menu.Separator }}
            />
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      {dialogs}
    </>
  );
}
