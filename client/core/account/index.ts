import type { FeatureModules } from '../modules/registry.tsx';
import { AccountSection } from './AccountSection.tsx';
import { HerdSection } from './HerdSection.tsx';

// Account settings and group management.

/** The settings sections the shell places, through the module registry. */
export const accountModule: FeatureModules['account'] = { AccountSection, HerdSection };
