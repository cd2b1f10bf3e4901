import { useEffect, useState } from 'react';
import { applyRealTweak } from '../bridge/commands';
import { BusyLayer, CheckRow, Panel, PanelHeader, switchingText, useTimers } from '../components';
import { gameLibrary, gameTweakCatalog, type Game, type GameTweak } from '../data/gameLibrary';
import { createRuns } from '../state/runs';
import { loadGameTweakStates, saveGameTweakStates, storeGameTweakFlag, type GameTweakStates } from '../state/storage';

export const kScanMs = 1_500;

// A switch outlives the page: its outcome is stored when it ends, and whichever Games page is shown by
// then shows the switch still running and then its outcome.
const switches = createRuns<{ text: string }, void>();

async function runSwitch(gameId: string, tweak: GameTweak, wanted: boolean): Promise<void> {
  try {
    await applyRealTweak(tweak.id, wanted);
    storeGameTweakFlag(gameId, tweak.id, wanted);
  } catch (reason) {
    // The system kept its setting, so the row keeps its tick too.
    console.error('Game tweak failed:', reason);
  }
}

/** A game's tweaks with the stored flags laid over their defaults. */
function tweaksOf(gameId: string, states: GameTweakStates): GameTweak[] {
  const saved = states[gameId] ?? {};
  return (gameTweakCatalog[gameId] ?? []).map((tweak) => ({ ...tweak, enabled: saved[tweak.id] ?? tweak.enabled }));
}

function activeCount(gameId: string, states: GameTweakStates): number {
  return Object.values(states[gameId] ?? {}).filter(Boolean).length;
}

interface GamePanelProps {
  game: Game;
  tweaks: readonly GameTweak[];
  active: number;
  onSwitch: (tweak: GameTweak) => void;
}

function GamePanel({ game, tweaks, active, onSwitch }: GamePanelProps) {
  return (
    <Panel testId={`game-panel-${game.id}`} className="mx-[1rem] mb-[0.5rem] p-[0.5rem]">
      <div className="mb-[0.25rem] flex items-center justify-between">
        <h3 className="text-[10px] font-bold uppercase text-[#888888]">{game.name} Tweaks</h3>
        <span data-testid="game-panel-count" className="text-[9px] text-[#535659]">
          {active}/{tweaks.length} enabled
        </span>
      </div>
      {tweaks.map((tweak) => (
        <CheckRow
          key={tweak.id}
          testId={`game-tweak-${tweak.id}`}
          name={tweak.name}
          description={tweak.description}
          checked={tweak.enabled}
          onToggle={() => onSwitch(tweak)}
          height={32}
          textSize={12}
          boxSize={18}
          boxRadius={3}
          className="px-[0.5rem]"
        />
      ))}
    </Panel>
  );
}

export function GamesPage() {
  const [states, setStates] = useState(loadGameTweakStates);
  const [expanded, setExpanded] = useState<string | null>(null);
  const [scanning, setScanning] = useState(false);
  const busyText = switches.useCurrent()[0]?.text ?? null;
  const later = useTimers();

  // Showing the page stores what it shows; each switch then stores its own flag over what is stored.
  useEffect(() => saveGameTweakStates(loadGameTweakStates()), []);

  switches.useOutcome(() => setStates(loadGameTweakStates()));

  function switchTweak(gameId: string, tweak: GameTweak) {
    if (switches.current().length > 0) return;
    const wanted = !tweak.enabled;
    void switches.start({ text: switchingText(wanted, tweak.name) }, () => runSwitch(gameId, tweak, wanted));
  }

  function scan() {
    setScanning(true);
    later(() => setScanning(false), kScanMs);
  }

  return (
    <div data-testid="page-games" className="flex flex-col gap-[1rem]">
      <Panel>
        <div className="flex items-center justify-between px-[0.75rem] py-[0.5rem]">
          <PanelHeader>Game Library</PanelHeader>
          <button
            type="button"
            data-testid="games-scan"
            disabled={scanning}
            onClick={scan}
            className="rounded-[0.25rem] border border-[#2a2a2e] bg-[#1d1e22] px-[0.75rem] py-[0.25rem] text-[11px] text-[#888888] hover:border-[#535659] disabled:opacity-50"
          >
            {scanning ? 'Scanning...' : 'Scan'}
          </button>
        </div>
        {gameLibrary.map((game) => {
          const open = expanded === game.id;
          const active = activeCount(game.id, states);
          return (
            <div key={game.id} data-testid={`game-${game.id}`}>
              <div className="flex h-[38px] items-center justify-between px-[0.75rem]">
                <div className="flex min-w-0 flex-col">
                  <span className="truncate text-[13px] text-[#c8c8c8]">{game.name}</span>
                  <span className="truncate text-[9px] text-[#535659]">{game.path}</span>
                </div>
                <div className="flex items-center gap-[0.5rem]">
                  {active > 0 && (
                    <span data-testid="game-active" className="text-[9px] text-[#535659]">
                      {active} active
                    </span>
                  )}
                  <button
                    type="button"
                    data-testid={`game-optimize-${game.id}`}
                    onClick={() => setExpanded(open ? null : game.id)}
                    className={`accent-text-dark rounded-[0.25rem] border px-[0.5rem] py-[2px] text-[10px] ${
                      open ? 'border-[#6b7280]/40 bg-[#6b7280]/20' : 'border-[#6b7280]/20 bg-[#6b7280]/10'
                    }`}
                  >
                    {open ? 'Close' : 'Optimize'}
                  </button>
                </div>
              </div>
              {open && (
                <GamePanel
                  game={game}
                  tweaks={tweaksOf(game.id, states)}
                  active={active}
                  onSwitch={(tweak) => switchTweak(game.id, tweak)}
                />
              )}
            </div>
          );
        })}
      </Panel>
      {busyText !== null && <BusyLayer scope="window" text={busyText} />}
    </div>
  );
}
