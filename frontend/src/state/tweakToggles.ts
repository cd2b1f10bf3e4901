import { applyRealTweak } from '../bridge/commands';
import { activityStore } from './activityStore';
import { createRuns } from './runs';
import { storeTweakFlag } from './storage';

/** One Optimizer switch on its way to the system. */
export interface TweakToggle {
  id: string;
  name: string;
  wanted: boolean;
}

/**
 * The Optimizer's toggles. One may outlive its page once its busy layer was dismissed: the flag the
 * system took is stored when the call ends, and whichever Optimizer page is shown by then shows the
 * outcome. The Config page waits for them before it compares a config with the stored flags.
 */
export const tweakToggles = createRuns<TweakToggle, boolean>();

export async function runTweakToggle({ id, name, wanted }: TweakToggle): Promise<boolean> {
  const ok = await applyRealTweak(id, wanted).then(
    () => true,
    () => false,
  );
  // Only this id is written: the other flags stay as stored, whatever a page shows of them.
  if (ok) storeTweakFlag(id, wanted);
  activityStore.getState().addEntry({ id, name, success: ok });
  return ok;
}
