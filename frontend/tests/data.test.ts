import { describe, expect, it } from 'vitest';
import { gameLibrary, gameTweakCatalog } from '../src/data/gameLibrary';
import { navItems } from '../src/data/navItems';
import { dnsPresets, tcpSettingRows } from '../src/data/network';
import { optimizerCatalog, restartRequiredTweaks } from '../src/data/optimizerCatalog';
import { removableApps } from '../src/data/removableApps';
import { settingsToggles } from '../src/data/settingsToggles';

// The ids travel to the back end as they are, so their exact sets and orders matter.
describe('shared catalogues', () => {
  it('holds the 22 Optimizer tweaks in four groups, all off, with the restart marks among them', () => {
    expect(optimizerCatalog.map((g) => [g.name, g.tweaks.length])).toEqual([
      ['General', 8],
      ['FPS', 6],
      ['Input', 4],
      ['Memory', 4],
    ]);
    const ids = optimizerCatalog.flatMap((g) => g.tweaks.map((t) => t.id));
    expect(ids.join(' ')).toBe('g1 g2 g3 g4 g5 g6 g7 g8 f1 f2 f3 f4 f5 f6 i1 i2 i3 i4 m1 m2 m3 m4');
    expect(optimizerCatalog.every((g) => g.tweaks.every((t) => !t.enabled))).toBe(true);
    expect([...restartRequiredTweaks].every((id) => ids.includes(id))).toBe(true);
  });

  it('lists the 68 game tweak ids in catalogue order', () => {
    const ids = gameLibrary.flatMap((game) => gameTweakCatalog[game.id]!.map((t) => t.id));
    expect(ids.join(' ')).toBe(
      'fn_priority fn_fullscreen fn_timer fn_gpu fn_cache fn_threaded ' +
        'val_priority val_fullscreen val_timer val_vanguard val_mouse val_network ' +
        'cs2_priority cs2_fullscreen cs2_timer cs2_threads cs2_shader cs2_network cs2_mouse ' +
        'apex_priority apex_fullscreen apex_timer apex_gpu apex_memory apex_streaming ' +
        'rbx_priority rbx_fullscreen rbx_timer rbx_gpu rbx_network rbx_fps ' +
        'mc_priority mc_fullscreen mc_timer mc_java mc_memory mc_gpu ' +
        'r6_priority r6_fullscreen r6_timer r6_gpu r6_network r6_shader ' +
        'cod_priority cod_fullscreen cod_timer cod_gpu cod_shader cod_vram cod_network ' +
        'lol_priority lol_fullscreen lol_timer lol_network lol_client lol_gpu ' +
        'ow_priority ow_fullscreen ow_timer ow_gpu ow_network ow_render ' +
        'rl_priority rl_fullscreen rl_timer rl_gpu rl_network rl_input',
    );
  });

  it.each([
    ['fortnite', 'Set FortniteClient to High priority', 'Disable for FortniteClient-Win64-Shipping.exe'],
    ['cod', 'Set cod.exe to High priority', 'Disable for game executable'],
    ['league', 'Set League of Legends.exe to High priority', 'Disable for LeagueClient.exe'],
  ])('words the shared rows of %s from its process and executable', (gameId, priority, fullscreen) => {
    const [first, second, third] = gameTweakCatalog[gameId]!;
    expect([first!.name, first!.description]).toEqual(['High Process Priority', priority]);
    expect([second!.name, second!.description]).toEqual(['Disable Fullscreen Optimizations', fullscreen]);
    expect(third!.name).toBe('Timer Resolution 0.5ms');
  });

  it("holds the other pages' rows", () => {
    expect(navItems.map((item) => item.path)).toEqual([
      '/optimizer',
      '/network',
      '/debloater',
      '/games',
      '/presets',
      '/settings',
      '/restore',
    ]);
    expect(dnsPresets.find((p) => p.name === 'Google')!.servers).toEqual(['8.8.8.8', '8.8.4.4']);
    expect(tcpSettingRows.filter((row) => row.enabled).map((row) => row.id)).toEqual(['window']);
    expect(tcpSettingRows.map((row) => row.tweakId)).toEqual(['n1', '', 'rss', 'n3', 'timestamps', 'ecn']);
    expect(removableApps.filter((app) => app.selected).map((app) => app.id)).toEqual([
      'xbox',
      'news',
      'maps',
      'feedback',
      '3dviewer',
    ]);
    expect(removableApps).toHaveLength(15);
    expect(settingsToggles.map((t) => t.id)).toEqual([
      'startup',
      'tray',
      'autopreset',
      'restore',
      'notifications',
      'telemetry',
      'updates',
    ]);
  });
});
