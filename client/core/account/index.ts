// Account settings, group management and the member actions menu.
export { AccountSection } from './AccountSection.tsx';
export { HerdSection } from './HerdSection.tsx';
export {
  MemberActionItems,
  MemberActionsMenu,
  useMemberActions,
  type MemberActionItem,
  type MenuParts,
} from './MemberActions.tsx';
export { memberActions, type ActionsPlace, type MemberAction } from './members.ts';
export { changeUser } from './userChange.ts';
