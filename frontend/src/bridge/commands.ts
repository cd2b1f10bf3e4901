// The back-end commands the pages send, with their argument keys in one place.
import { invoke } from './index';

/** Applies (enable true) or reverts one tweak of the real-tweak catalogue, generic or per game. */
export function applyRealTweak(tweakId: string, enable: boolean): Promise<string> {
  return invoke<string>('apply_real_tweak', { tweakId, enable });
}

/** Sets the active adapter's DNS servers. */
export function setDnsServers(primary: string, secondary: string): Promise<string> {
  return invoke<string>('set_dns_servers', { primary, secondary });
}

/** Removes the Store apps of the given short ids; resolves with "Removed: n, Failed: m". */
export function removeBloatApps(appIds: readonly string[]): Promise<string> {
  return invoke<string>('remove_bloat_apps', { appIds });
}

/** Lets the user pick an image and makes it the wallpaper. */
export function pickAndSetWallpaper(): Promise<string> {
  return invoke<string>('pick_and_set_wallpaper');
}

/** Asks for the config folder to be opened. */
export function openConfigFolder(): Promise<unknown> {
  return invoke('open_config_folder');
}
