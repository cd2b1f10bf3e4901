import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { gameLibrary, gameTweakCatalog } from '../src/data/gameLibrary';
import { backEndGameTweakIds } from '../src/data/gameTweakIds';
import { GamesPage } from '../src/pages/GamesPage';
import { storageKeys } from '../src/state/storage';
import { deferred, FakeBridge } from './fakes/fakeBridge';
import { flush, isTicked, renderPage, stored } from './fakes/renderPage';
import { advance } from './fakes/time';

const open = (gameId: string) => fireEvent.click(screen.getByTestId(`game-optimize-${gameId}`));
const panelCount = () => screen.getByTestId('game-panel-count').textContent;
const activeOf = (gameId: string) =>
  within(screen.getByTestId(`game-${gameId}`)).queryByTestId('game-active')?.textContent ?? null;

describe('Games library', () => {
  it('lists the 11 games, none active, each panel counting its own tweaks', () => {
    renderPage(<GamesPage />);
    expect(screen.getAllByTestId(/^game-optimize-/).map((b) => b.dataset.testid!.slice(14))).toEqual(
      gameLibrary.map((game) => game.id),
    );
    expect(gameLibrary.map((game) => activeOf(game.id))).toEqual(gameLibrary.map(() => null));
    const counts = gameLibrary.map((game) => {
      open(game.id);
      return [game.id, panelCount()];
    });
    expect(counts.filter(([, count]) => count !== '0/6 enabled')).toEqual([
      ['cs2', '0/7 enabled'],
      ['cod', '0/7 enabled'],
    ]);
  });

  it("sends only ids of the back end's per-game table, all of them but the resolution ids", () => {
    const sent = gameLibrary.flatMap((game) => gameTweakCatalog[game.id]!.map((tweak) => tweak.id));
    expect(sent.filter((id) => !backEndGameTweakIds.includes(id))).toEqual([]);
    expect(backEndGameTweakIds.filter((id) => !sent.includes(id))).toEqual(
      ['fn', 'val', 'cs2', 'apex', 'rbx', 'mc', 'r6', 'cod', 'lol', 'ow', 'rl'].map((prefix) => `${prefix}_res`),
    );
    expect(new Set(backEndGameTweakIds).size).toBe(79);
  });

  it('opens one panel at a time; the same button closes it', () => {
    renderPage(<GamesPage />);
    open('fortnite');
    expect(screen.getByTestId('game-optimize-fortnite').textContent).toBe('Close');
    open('valorant');
    expect(screen.queryByTestId('game-panel-fortnite')).toBeNull();
    expect(screen.getByTestId('game-panel-valorant').textContent).toContain('Valorant Tweaks');
    open('valorant');
    expect(screen.queryByTestId(/^game-panel-/)).toBeNull();
  });

  it('scans for 1.5 s without a command and without changing the list', async () => {
    vi.useFakeTimers();
    const bridge = new FakeBridge().install();
    renderPage(<GamesPage />);
    const scan = screen.getByTestId('games-scan') as HTMLButtonElement;
    fireEvent.click(scan);
    expect([scan.textContent, scan.disabled]).toEqual(['Scanning...', true]);
    await advance(1_499);
    expect(scan.textContent).toBe('Scanning...');
    await advance(1);
    expect([scan.textContent, scan.disabled]).toEqual(['Scan', false]);
    expect(screen.getAllByTestId(/^game-optimize-/)).toHaveLength(11);
    expect(bridge.calls).toEqual([]);
  });
});

describe('Games tweaks', () => {
  it('a switch runs behind the busy layer, then counts and stores the tick; switching off keeps false', async () => {
    const bridge = new FakeBridge().install();
    const call = deferred<string>();
    bridge.respond('apply_real_tweak', () => call.promise);
    renderPage(<GamesPage />);
    open('fortnite');
    fireEvent.click(screen.getByTestId('game-tweak-fn_priority'));
    expect(bridge.callsOf('apply_real_tweak').map((c) => c.args)).toEqual([{ tweakId: 'fn_priority', enable: true }]);
    expect(screen.getByTestId('busy-text').textContent).toBe('Enabling: High Process Priority...');
    call.resolve('Applied: Normal -> High');
    await flush();
    expect(screen.queryByTestId('busy-layer')).toBeNull();
    expect([isTicked('game-tweak-fn_priority'), activeOf('fortnite'), panelCount()]).toEqual([
      true,
      '1 active',
      '1/6 enabled',
    ]);
    expect(stored(storageKeys.gameTweakStates)).toEqual({ fortnite: { fn_priority: true } });

    bridge.resolve('apply_real_tweak', 'Applied: High -> Normal');
    fireEvent.click(screen.getByTestId('game-tweak-fn_priority'));
    expect(screen.getByTestId('busy-text').textContent).toBe('Disabling: High Process Priority...');
    await flush();
    expect([activeOf('fortnite'), panelCount()]).toEqual([null, '0/6 enabled']);
    expect(stored(storageKeys.gameTweakStates)).toEqual({ fortnite: { fn_priority: false } });
  });

  it('a rejected switch keeps the row, stores nothing new and logs the rejection', async () => {
    window.localStorage.setItem(storageKeys.gameTweakStates, '{"cs2":{"cs2_timer":true}}');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeBridge().install().reject('apply_real_tweak', 'Unknown tweak: cs2_mouse');
    renderPage(<GamesPage />);
    expect(activeOf('cs2')).toBe('1 active');
    open('cs2');
    fireEvent.click(screen.getByTestId('game-tweak-cs2_mouse'));
    await flush();
    expect([isTicked('game-tweak-cs2_mouse'), isTicked('game-tweak-cs2_timer'), panelCount()]).toEqual([
      false,
      true,
      '1/7 enabled',
    ]);
    expect(stored(storageKeys.gameTweakStates)).toEqual({ cs2: { cs2_timer: true } });
    expect(error).toHaveBeenCalledWith('Game tweak failed:', 'Unknown tweak: cs2_mouse');
  });
});
