import { permissionsFor, type Actor, type Role, type User } from '@jabberden/contract';

export type MemberAction = 'resetLink' | 'demote' | 'promote' | 'disable';

/** What the actor may do with the target, in menu order; empty means no menu at all. */
export function memberActions(
  actor: Actor | null,
  target: Pick<User, 'id' | 'role'>,
): MemberAction[] {
  const may = permissionsFor(actor);
  const manage = may.manageAccount(target);
  const role = may.setRole(target);
  const out: MemberAction[] = [];
  if (manage) out.push('resetLink');
  if (role && target.role === 'admin') out.push('demote');
  if (role && target.role === 'member') out.push('promote');
  if (manage) out.push('disable');
  return out;
}

export const ACTION_LABELS: Record<MemberAction, string> = {
  resetLink: 'Herstellink maken',
  demote: 'Geen beheerder meer',
  promote: 'Beheerder maken',
  disable: 'Account uitzetten',
};

/** Where the member actions are offered: group management, or the members panel. */
export type ActionsPlace = 'herd' | 'panel';

export function disableDescription(name: string, role: Role, place: ActionsPlace): string {
  if (place === 'panel') {
    return `${name} wordt meteen overal uitgelogd en uit spraak gehaald, en komt er niet meer in. Berichten blijven staan.`;
  }
  return (
    `${name} wordt meteen overal uitgelogd, uit spraak gehaald en kan niet meer inloggen.` +
    (role === 'admin' ? ' Beheerder is het account daarna ook niet meer.' : '') +
    ' Berichten blijven staan. In de ledenlijst staat het account dan niet meer; hier, onder Groepsbeheer, zet je het weer aan.'
  );
}

export function resetLinkValidity(until: string, place: ActionsPlace): string {
  return place === 'panel'
    ? `Werkt één keer, tot ${until}. Daarna maak je gewoon een nieuwe.`
    : `Werkt één keer, tot ${until}. Een nieuwe link maakt deze ongeldig.`;
}
