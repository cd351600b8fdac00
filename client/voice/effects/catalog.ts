import { EFFECT_IDS, type EffectId } from '../settings.ts';

// The voice effects as every list shows them, in this order.

export interface EffectInfo {
  id: EffectId;
  label: string;
  hint: string;
}

const TEXTS: Record<EffectId, Omit<EffectInfo, 'id'>> = {
  none: { label: 'Gewoon', hint: 'Je eigen stem' },
  helium: { label: 'Helium', hint: 'Een paar tonen hoger' },
  reus: { label: 'Reus', hint: 'Diep en zwaar' },
  geit: { label: 'Geit', hint: 'Mèèèh: een blatende triller' },
  robot: { label: 'Robot', hint: 'Metalig en vlak' },
  radio: { label: 'Portofoon', hint: 'Krakend, met ruis' },
  telefoon: { label: 'Telefoon', hint: 'Smal en blikkerig' },
  megafoon: { label: 'Megafoon', hint: 'Hard, scherp, met een tik' },
  kathedraal: { label: 'Kathedraal', hint: 'Veel galm' },
  echo: { label: 'Echo', hint: 'Echo… echo… echo' },
  dronken: { label: 'Aangeschoten', hint: 'Zwalkend en dof' },
};

export const EFFECTS: readonly EffectInfo[] = EFFECT_IDS.map((id) => ({ id, ...TEXTS[id] }));

export function effectInfo(id: EffectId): EffectInfo {
  return { id, ...TEXTS[id] };
}
