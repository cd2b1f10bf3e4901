import { useEffect, useMemo, useRef, useState } from 'react';
import { pickAndSetWallpaper } from '../bridge/commands';
import {
  BusyLayer,
  CheckRow,
  GroupHeader,
  Panel,
  ToastStack,
  switchingText,
  useMounted,
  useTimers,
  useToastStack,
} from '../components';
import { optimizerCatalog, restartRequiredTweaks, type OptimizerGroup } from '../data/optimizerCatalog';
import { useLayoutContext } from '../layout/AppLayout';
import { loadTweakStates, mergeTweakStates, saveTweakStates } from '../state/storage';
import { runTweakToggle, tweakToggles as toggles, type TweakToggle as Toggle } from '../state/tweakToggles';

export const kFailedMarkMs = 3_000;

/** The groups and rows whose name (or group name) holds the search text, any case. */
export function filterGroups(groups: readonly OptimizerGroup[], searchQuery: string): OptimizerGroup[] {
  const query = searchQuery.toLowerCase();
  if (query === '') return [...groups];
  return groups
    .map((group) =>
      group.name.toLowerCase().includes(query)
        ? group
        : { ...group, tweaks: group.tweaks.filter((tweak) => tweak.name.toLowerCase().includes(query)) },
    )
    .filter((group) => group.tweaks.length > 0);
}

function withFlag(groups: readonly OptimizerGroup[], id: string, enabled: boolean): OptimizerGroup[] {
  return groups.map((group) => ({
    ...group,
    tweaks: group.tweaks.map((tweak) => (tweak.id === id ? { ...tweak, enabled } : tweak)),
  }));
}

interface Pending {
  toggle: Toggle;
  text: string;
}

function InfoIcon({ id, desc }: { id: string; desc: string }) {
  return (
    // A tab stop of its own: the keyboard reads the text on focus as the pointer does on hover.
    <span
      data-testid={`tweak-info-${id}`}
      role="img"
      aria-label={desc}
      tabIndex={0}
      onClick={(event) => event.stopPropagation()}
      className="group relative flex shrink-0 items-center text-[#3a3a3e] hover:text-[#666] focus-visible:text-[#666]"
    >
      <svg width="11" height="11" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
        <circle cx="12" cy="12" r="10" />
        <line x1="12" y1="16" x2="12" y2="12" />
        <line x1="12" y1="8" x2="12.01" y2="8" />
      </svg>
      <span className="pointer-events-none absolute bottom-full left-0 z-[5] mb-[4px] hidden whitespace-nowrap rounded-[0.25rem] border border-[#2a2a2e] bg-[#1d1e22] px-[6px] py-[2px] text-[9px] text-[#666] group-hover:block group-focus-visible:block">
        {desc}
      </span>
    </span>
  );
}

export function OptimizerPage() {
  const searchQuery = useLayoutContext()?.searchQuery ?? '';
  const [groups, setGroups] = useState(() => mergeTweakStates(optimizerCatalog, loadTweakStates()));
  const [pending, setPending] = useState<Pending | null>(null);
  // Tweak id -> the failure that marked it; a later failure's mark is not cut short by an earlier one.
  const [failed, setFailed] = useState<Record<string, number>>({});
  const { toasts, show } = useToastStack();
  const mounted = useMounted();
  const later = useTimers();
  const failures = useRef(0);

  // Showing the page stores the 22 catalogue flags once; after that each toggle stores only its own id.
  useEffect(() => saveTweakStates(mergeTweakStates(optimizerCatalog, loadTweakStates())), []);

  toggles.useOutcome((ok, toggle) => {
    const { id, name, wanted } = toggle;
    if (ok) {
      setGroups((shown) => withFlag(shown, id, wanted));
      if (restartRequiredTweaks.has(id)) show('Restart PC for changes to take effect', 'success');
    } else {
      const mark = ++failures.current;
      setFailed((marks) => ({ ...marks, [id]: mark }));
      later(() => {
        setFailed((marks) => {
          if (marks[id] !== mark) return marks;
          const { [id]: _ended, ...rest } = marks;
          return rest;
        });
      }, kFailedMarkMs);
      show(`Failed to apply "${name}"`, 'error');
    }
    setPending((shown) => (shown?.toggle === toggle ? null : shown));
  });

  function toggle(groupName: string, id: string) {
    if (pending) return;
    const tweak = groups.find((group) => group.name === groupName)?.tweaks.find((t) => t.id === id);
    if (!tweak) return;
    const run: Toggle = { id, name: tweak.name, wanted: !tweak.enabled };
    setPending({ toggle: run, text: switchingText(run.wanted, run.name) });
    void toggles.start(run, () => runTweakToggle(run));
  }

  function changeWallpaper() {
    pickAndSetWallpaper().then(
      () => mounted.current && show('Wallpaper changed', 'success'),
      () => mounted.current && show('Failed to change wallpaper', 'error'),
    );
  }

  const shown = useMemo(() => filterGroups(groups, searchQuery), [groups, searchQuery]);

  return (
    <div data-testid="page-optimizer" className="flex flex-col gap-[1rem]">
      {shown.map((group) => (
        <div key={group.name} data-testid={`group-${group.name}`}>
          <GroupHeader>{group.name}</GroupHeader>
          <Panel>
            {group.tweaks.map((tweak) => {
              const mark = failed[tweak.id];
              return (
                <CheckRow
                  key={mark === undefined ? tweak.id : `${tweak.id}-${mark}`}
                  testId={`tweak-${tweak.id}`}
                  name={tweak.name}
                  checked={tweak.enabled}
                  failed={mark !== undefined}
                  onToggle={() => toggle(group.name, tweak.id)}
                  height={34}
                  textSize={12}
                  boxSize={18}
                  extras={
                    <>
                      {restartRequiredTweaks.has(tweak.id) && (
                        <span className="shrink-0 text-[9px] text-[#3a3a3e]">↻</span>
                      )}
                      <InfoIcon id={tweak.id} desc={tweak.desc} />
                    </>
                  }
                />
              );
            })}
          </Panel>
        </div>
      ))}
      <div data-testid="group-Wallpaper">
        <GroupHeader>Wallpaper</GroupHeader>
        <Panel>
          <div className="flex h-[34px] items-center justify-between px-[0.75rem]">
            <span className="text-[12px] text-[#c8c8c8]">Change Wallpaper</span>
            <button
              type="button"
              data-testid="wallpaper-browse"
              onClick={changeWallpaper}
              className="rounded-[0.25rem] border border-[#1a1a1e] px-[0.5rem] py-[2px] text-[10px] text-[#888]"
            >
              Browse...
            </button>
          </div>
        </Panel>
      </div>
      {pending && <BusyLayer scope="window" text={pending.text} onDismiss={() => setPending(null)} />}
      <ToastStack toasts={toasts} />
    </div>
  );
}
