// The page's one way to the host. The host injects `window.__brimwell` at document start; nothing else
// in the page may touch it, so every command and host operation goes through here.

/** The failure record of the back end's newer commands, exactly as the host sends it. */
export interface CommandError {
  category: string;
  details: string | null;
  message: string;
}

interface HostChannel {
  invoke(cmd: string, args?: object): Promise<unknown>;
}

declare global {
  interface Window {
    __brimwell?: HostChannel;
  }
}

/** The rejection when the page runs outside the host (a plain browser, a unit test). */
export const kNoHost = 'Host bridge unavailable';

/**
 * Invokes a named command with one argument object. Resolves with the command's value; rejects with
 * the failure exactly as the host sent it (a text or a `CommandError`).
 */
export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const channel = typeof window === 'undefined' ? undefined : window.__brimwell;
  if (!channel || typeof channel.invoke !== 'function') return Promise.reject(kNoHost);
  try {
    return Promise.resolve(channel.invoke(cmd, args)) as Promise<T>;
  } catch (thrown) {
    return Promise.reject(thrown);
  }
}

/** The text of a rejection, for the few places that show or log it. */
export function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === 'object') {
    const { message } = reason as { message?: unknown };
    if (typeof message === 'string') return message;
  }
  return String(reason);
}

// Host operations of the window the page lives in.
export const hostWindow = {
  minimize: (): Promise<unknown> => invoke('plugin:window|minimize'),
  close: (): Promise<unknown> => invoke('plugin:window|close'),
  setSize: (width: number, height: number): Promise<unknown> =>
    invoke('plugin:window|set_size', { width, height }),
  center: (): Promise<unknown> => invoke('plugin:window|center'),
  startDragging: (): Promise<unknown> => invoke('plugin:window|start_dragging'),
  toggleMaximize: (): Promise<unknown> => invoke('plugin:window|internal_toggle_maximize'),
  setFocus: (): Promise<unknown> => invoke('plugin:window|set_focus'),
};

/** Opens an address with the system's handler (the system browser for web addresses). */
export function openExternal(url: string): Promise<unknown> {
  return invoke('plugin:shell|open', { path: url });
}

export const hostApp = {
  name: (): Promise<string> => invoke<string>('plugin:app|name'),
  version: (): Promise<string> => invoke<string>('plugin:app|version'),
  identifier: (): Promise<string> => invoke<string>('plugin:app|identifier'),
};
