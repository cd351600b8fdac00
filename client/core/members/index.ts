// What group management and the members panel share: the member actions menu, presence
// as far as this client knows it, and the rule for every change of an account.
//
// The member actions are one piece for every place that lists members:
//   <MemberActionsMenu user={user} place="panel" />
// renders the menu button "{displayName} beheren" (nothing when the signed-in
// member may do nothing with that account) together with its dialogs. A list
// that also wants a context menu takes the same items from the hook and puts
// them in its own Radix menu, keeping `dialogs` mounted beside it, and shows
// the same button over those items with `MemberActionsButton`:
//   const actions = useMemberActions(user, 'panel');
//   <ContextMenu.Content onCloseAutoFocus={actions.onMenuClose}><MemberActionItems items={actions.items} parts={{ Item: ContextMenu.Item, Separator: ContextMenu.Separator }} /></ContextMenu.Content>
//   <MemberActionsButton user={user} actions={actions} className="icon-btn member-menu-btn" />
// `place` picks the wording of the confirmation and the reset-link dialog.
export {
  MemberActionItems,
  MemberActionsButton,
  MemberActionsMenu,
  useMemberActions,
} from './MemberActions.tsx';
export { useKnownPresence } from './presence.ts';
export { changeUser } from './userChange.ts';
export { displayNameOf, FORMER_MEMBER, joinNames } from './names.ts';
