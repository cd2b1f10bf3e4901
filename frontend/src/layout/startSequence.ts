import { hostWindow, invoke, openExternal } from '../bridge';

export type StartStatusWord = 'initializing' | 'loading' | 'ready';

export interface StartStatus {
  word: StartStatusWord;
  text: string;
  /** Percent. */
  progress: number;
}

export interface StartSequenceHooks {
  show: (status: StartStatus) => void;
  /** False once the screen is gone, which ends the sequence. */
  shown: () => boolean;
  /** Leaves the start screen. */
  finish: () => void;
}

export const kWorkingSize = { width: 780, height: 450 } as const;

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** An update address the page will hand to the system browser: https only. */
export function isSafeDownloadAddress(address: string): boolean {
  return address.startsWith('https://') && address.length > 'https://'.length;
}

async function checkForUpdate(): Promise<string | null> {
  try {
    const answer = await invoke('check_for_updates');
    return typeof answer === 'string' && answer !== '' ? answer : null;
  } catch {
    // No network, an error status, an unreadable answer: the start goes on as without an update.
    return null;
  }
}

/**
 * The start screen's fixed run: progress messages, the update check, the working window size, then
 * the first page. Each step goes on only while the screen is still shown.
 */
export async function runStartSequence({ show, shown, finish }: StartSequenceHooks): Promise<void> {
  show({ word: 'initializing', text: 'Initializing...', progress: 10 });
  await sleep(400);
  if (!shown()) return;
  const loading: StartStatus = { word: 'loading', text: 'Loading modules...', progress: 70 };
  show(loading);

  const address = await checkForUpdate();
  if (!shown()) return;
  if (address !== null) {
    if (isSafeDownloadAddress(address)) {
      show({ ...loading, text: 'Update available!' });
      // Opened by the system browser, never inside the app's own view; nobody waits for it.
      openExternal(address).catch(() => {});
    } else {
      console.warn('[start] the update address is not https; it is not opened');
    }
  }
  await sleep(600);
  if (!shown()) return;

  show({ word: 'ready', text: 'Ready', progress: 100 });
  await sleep(500);
  if (!shown()) return;
  try {
    await hostWindow.setSize(kWorkingSize.width, kWorkingSize.height);
    await hostWindow.center();
  } catch {
    // The window keeps its start size; the pages are shown in it all the same.
  }
  await sleep(100);
  if (shown()) finish();
}
