import { useEffect } from 'react';
import { useStore } from 'zustand';
import type { FeatureModules } from '../core/modules/registry.tsx';
import { SoundboardEnvContext, type SoundboardEnv } from './env.ts';
import { management } from './manage/store.ts';
import { pageCanHear, pageEnv, restoreVolume, soundPlayer } from './page.ts';
import { SoundboardSection } from './SoundboardSection.tsx';

// The `soundboard` module's entry: the player runs while the signed-in shell is
// shown, the section plays and previews in the room.

/** Runs while the signed-in shell is shown: the player, the stored volume, unblocking on a press. */
export function Background() {
  useEffect(() => {
    void restoreVolume();
    return soundPlayer.start(pageCanHear);
  }, []);
  const blocked = useStore(soundPlayer.store, (s) => s.blocked);
  useEffect(() => {
    if (!blocked) return;
    // The platform lets audio start from a user's press: the next one anywhere unblocks.
    const unblock = () => void soundPlayer.unblock();
    window.addEventListener('pointerdown', unblock, true);
    window.addEventListener('keydown', unblock, true);
    return () => {
      window.removeEventListener('pointerdown', unblock, true);
      window.removeEventListener('keydown', unblock, true);
    };
  }, [blocked]);
  return null;
}

// The page's section manages boards and sounds through the management screens.
const sectionEnv: SoundboardEnv = { ...pageEnv, management };

function Section({ channelId }: { channelId: string | null }) {
  return (
    <SoundboardEnvContext.Provider value={sectionEnv}>
      <SoundboardSection channelId={channelId} />
    </SoundboardEnvContext.Provider>
  );
}

/** The module entry for `plugModule('soundboard', …)`. */
export function soundboardModule(): FeatureModules['soundboard'] {
  return { Background, Section };
}
