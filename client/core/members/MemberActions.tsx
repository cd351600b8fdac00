import * as Menu from '@radix-ui/react-dropdown-menu';
import type { User } from '@jabberden/contract';
import {
  Fragment,
  useRef,
  useState,
  type ComponentType,
  type ReactNode,
  type RefObject,
} from 'react';
import { useStore } from 'zustand';
import { failureText, useApiMutation } from '../api/index.ts';
import { meOf, useSession } from '../session/index.ts';
import { usersStore } from '../stores/users.ts';
import { Button } from '../ui/Button.tsx';
import { copyLink } from '../ui/clipboard.ts';
import { ConfirmDialog, SmallDialog } from '../ui/dialogs.tsx';
import { useMenuFollowUp } from '../ui/focus.ts';
import { FormError } from '../ui/form.tsx';
import { MoreIcon } from '../ui/icons.tsx';
import { dateTime } from '../ui/time.ts';
import { toast } from '../ui/toast/toasts.ts';
import {
  ACTION_LABELS,
  disableDescription,
  memberActions,
  resetLinkValidity,
  type ActionsPlace,
  type MemberAction,
} from './actions.ts';
import { changeUser } from './userChange.ts';

interface MemberActionItem {
  key: MemberAction;
  label: string;
  danger: boolean;
  /** A separator goes before this item. */
  separated: boolean;
  run: () => void;
}

interface MemberActions {
  items: MemberActionItem[];
  dialogs: ReactNode;
  /** For every menu that shows the items: the content's `onCloseAutoFocus`. */
  onMenuClose: (event: Event) => void;
  /** The menu button "{displayName} beheren"; the dialogs hand the focus back to it. */
  button: RefObject<HTMLButtonElement | null>;
}

/**
 * The member actions for one account, as the signed-in member may do them
 * (the permission rules decide), plus the dialogs they open. Render `dialogs`
 * somewhere that stays mounted while the menu closes.
 */
export function useMemberActions(user: User, place: ActionsPlace): MemberActions {
  const me = useSession(meOf);
  const [open, setOpen] = useState<'reset' | 'disable' | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  // A dialog opens once the menu is closed, with the focus on the menu button (also
  // after a context menu, which has no button of its own).
  const followUp = useMenuFollowUp(() => button.current);
  const name = user.displayName;
  const asChange = <A extends User>(send: () => Promise<A>) => changeUser(user.id, send);

  const setRole = useApiMutation('admin.setRole', {
    via: asChange,
    onSuccess: (_, { body }) =>
      toast.success({
        title: body.role === 'admin' ? `${name} is nu beheerder` : `${name} is geen beheerder meer`,
      }),
    onError: (failure) => toast.error({ failure }),
  });
  const disable = useApiMutation('admin.updateUser', {
    via: asChange,
    onSuccess: () => {
      setOpen(null);
      toast.success({ title: `${name} kan er niet meer in` });
    },
  });

  const actions = memberActions(me ? { id: me.id, role: me.role } : null, user);
  const later = followUp.after;
  const items = actions.map((key): MemberActionItem => ({
    key,
    label: ACTION_LABELS[key],
    danger: key === 'disable',
    separated: key === 'disable',
    run:
      key === 'resetLink'
        ? later(() => setOpen('reset'))
        : key === 'disable'
          ? later(() => {
              disable.reset();
              setOpen('disable');
            })
          : () =>
              setRole.mutate({
                params: { id: user.id },
                body: { role: key === 'promote' ? 'admin' : 'member' },
              }),
  }));

  const dialogs = (
    <>
      <ResetLinkDialog
        user={user}
        place={place}
        open={open === 'reset'}
        onClose={() => setOpen(null)}
      />
      <ConfirmDialog
        open={open === 'disable'}
        title={`Account van ${name} uitzetten?`}
        description={disableDescription(name, user.role, place)}
        confirm="Uitzetten"
        busy={disable.isPending}
        error={disable.error && failureText(disable.error)}
        onConfirm={() => disable.mutate({ params: { id: user.id }, body: { disabled: true } })}
        onClose={() => setOpen(null)}
      />
    </>
  );
  return { items, dialogs, onMenuClose: followUp.onCloseAutoFocus, button };
}

interface MenuParts {
  Item: ComponentType<{
    className?: string;
    onSelect?: (event: Event) => void;
    children?: ReactNode;
  }>;
  Separator: ComponentType<{ className?: string }>;
}

/** The items in any Radix menu (a dropdown here, a context menu in the members panel). */
export function MemberActionItems({
  items,
  parts,
}: {
  items: readonly MemberActionItem[];
  parts: MenuParts;
}) {
  const { Item, Separator } = parts;
  return (
    <>
      {items.map((item) => (
        <Fragment key={item.key}>
          {item.separated && <Separator className="menu-separator" />}
          <Item
            className={item.danger ? 'menu-item menu-item-danger' : 'menu-item'}
            onSelect={item.run}
          >
            {item.label}
          </Item>
        </Fragment>
      ))}
    </>
  );
}

/**
 * The menu button "{displayName} beheren" with the member actions. Renders
 * nothing when the signed-in member may do nothing with this account.
 */
export function MemberActionsMenu({
  user,
  place,
  className,
}: {
  user: User;
  place: ActionsPlace;
  className?: string;
}) {
  const actions = useMemberActions(user, place);
  if (actions.items.length === 0) return actions.dialogs;
  return (
    <>
      <MemberActionsButton user={user} actions={actions} className={className} />
      {actions.dialogs}
    </>
  );
}

/**
 * Just the menu button "{displayName} beheren" over the actions taken from
 * `useMemberActions`, for a list that also shows those items elsewhere (a
 * context menu) and so keeps the hook, and its dialogs, itself.
 */
export function MemberActionsButton({
  user,
  actions,
  className,
}: {
  user: User;
  actions: MemberActions;
  className?: string;
}) {
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger
        ref={actions.button}
        className={className ?? 'icon-btn'}
        aria-label={`${user.displayName} beheren`}
      >
        <MoreIcon />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          className="menu"
          align="end"
          sideOffset={4}
          onCloseAutoFocus={actions.onMenuClose}
        >
          <MemberActionItems
            items={actions.items}
            parts={{ Item: Menu.Item, Separator: Menu.Separator }}
          />
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

function ResetLinkDialog({
  user,
  place,
  open,
  onClose,
}: {
  user: User;
  place: ActionsPlace;
  open: boolean;
  onClose: () => void;
}) {
  const make = useApiMutation('admin.resetLink');
  const link = make.data ?? null;
  const busy = make.isPending;
  // The account as it is now: an admin elsewhere may have switched it off meanwhile.
  const live = useStore(usersStore, (s) => s.users[user.id]) ?? user;
  const name = user.displayName;

  // Closing returns the dialog to its first step.
  const close = () => {
    if (busy) return;
    make.reset();
    onClose();
  };

  if (place === 'herd' && live.disabled && link === null) {
    return (
      <SmallDialog open={open} onClose={close} title={`Herstellink voor ${name}`}>
        <p className="dialog-warning" role="alert">
          Het account van {name} staat inmiddels uit, dus met een herstellink kom je nergens. Zet
          het account eerst weer aan en maak dan een nieuwe link.
        </p>
        <div className="dialog-buttons">
          <button type="button" className="btn btn-secondary" onClick={close}>
            Sluiten
          </button>
        </div>
      </SmallDialog>
    );
  }

  return (
    <SmallDialog
      open={open}
      onClose={close}
      title={`Herstellink voor ${name}`}
      description={`Geef de link persoonlijk door. We versturen geen mail. Wie hem heeft, kiest een nieuw wachtwoord voor ${name}.`}
    >
      {link !== null && (
        <div className="field">
          <label className="field-label" htmlFor={`reset-link-${user.id}`}>
            De link
          </label>
          {/* The link replaces the button that made it, and takes the focus from it. */}
          <input
            id={`reset-link-${user.id}`}
            className="field-input"
            autoFocus
            readOnly
            value={link.url}
            onFocus={(e) => e.currentTarget.select()}
            aria-describedby={`reset-link-${user.id}-hint`}
          />
          <p className="field-hint" id={`reset-link-${user.id}-hint`}>
            {resetLinkValidity(dateTime(link.expiresAt), place)}
          </p>
        </div>
      )}
      <FormError message={make.error && failureText(make.error)} />
      <div className="dialog-buttons">
        {link === null ? (
          <>
            <Button className="btn btn-secondary" onClick={close} disabled={busy}>
              Laat maar
            </Button>
            <Button
              className="btn btn-primary"
              onClick={() => make.mutate({ params: { id: user.id } })}
              busy={busy}
            >
              Link maken
            </Button>
          </>
        ) : (
          <>
            <button type="button" className="btn btn-secondary" onClick={close}>
              Klaar
            </button>
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => void copyLink(link.url)}
            >
              Kopiëren
            </button>
          </>
        )}
      </div>
    </SmallDialog>
  );
}
