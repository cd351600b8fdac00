import * as Menu from '@radix-ui/react-dropdown-menu';
import { permissionsFor } from '@jabberden/contract';
import { meOf, sessionStore, useSession } from '../session/index.ts';
import { openNewChannelDialog } from '../stores/dialogs.ts';
import { openSettingsOn, uiStore } from '../stores/ui.ts';
import { useMenuFollowUp } from '../ui/focus.ts';
import { ChevronDownIcon, LogOutIcon, PlusIcon, SettingsIcon, UserPlusIcon, UsersIcon } from '../ui/icons.tsx';
import { LogoMark, Wordmark } from '../ui/Logo.tsx';

export function useMayManageInvites(): boolean {
  return useSession((s) => {
    const me = meOf(s);
    return permissionsFor(me ? { id: me.id, role: me.role } : null).manageInvites();
  });
}

function BrandFace() {
  const name = useSession((s) => s.meta?.name ?? null);
  if (name === null) return <span className="brand-unknown" aria-label="Jabberden" />;
  if (name === 'Jabberden') return <Wordmark />;
  return (
    <span className="wordmark">
      <LogoMark size={24} />
      <span className="wordmark-text wordmark-name">{name}</span>
    </span>
  );
}

export function BrandMenu() {
  const mayInvite = useMayManageInvites();
  // Dialogs open once the menu has handed the focus back to its button, which gets it again on close.
  const { after, onCloseAutoFocus } = useMenuFollowUp();
  return (
    <Menu.Root>
      <Menu.Trigger className="brand-button" aria-label="Menu">
        <BrandFace />
        <ChevronDownIcon size={16} className="brand-chevron" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu" align="start" sideOffset={6} onCloseAutoFocus={onCloseAutoFocus}>
          <Menu.Item className="menu-item" onSelect={after(openNewChannelDialog)}>
            <PlusIcon size={16} /> Kanaal maken
          </Menu.Item>
          {mayInvite && (
            <Menu.Item className="menu-item" onSelect={after(() => openSettingsOn('herd'))}>
              <UserPlusIcon size={16} /> Iemand uitnodigen
            </Menu.Item>
          )}
          <Menu.Item className="menu-item" onSelect={() => uiStore.getState().toggleSidePanel('members')}>
            <UsersIcon size={16} /> Leden
          </Menu.Item>
          <Menu.Item className="menu-item" onSelect={after(() => uiStore.getState().openSettings())}>
            <SettingsIcon size={16} /> Instellingen
          </Menu.Item>
          <Menu.Separator className="menu-separator" />
          <Menu.Item className="menu-item menu-item-danger" onSelect={() => sessionStore.getState().signOut('signedOut')}>
            <LogOutIcon size={16} /> Uitloggen
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
