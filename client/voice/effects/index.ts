// The voice effects: the rack in the microphone path, the recipes and the effect list.
export { EFFECTS, effectInfo, type EffectInfo } from './catalog.ts';
