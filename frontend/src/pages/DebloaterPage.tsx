import { useEffect, useRef, useState } from 'react';
import { failureText } from '../bridge';
import { removeBloatApps } from '../bridge/commands';
import { BusyLayer, CheckRow, Panel, PanelHeader } from '../components';
import { removableApps } from '../data/removableApps';
import { createRuns } from '../state/runs';
import { loadRemovedApps, saveRemovedApps } from '../state/storage';

const kSummary = /^Removed: (\d+), Failed: (\d+)$/;

/** Adds the id to the stored list of removed apps, once. */
function rememberRemoved(id: string): void {
  const removed = loadRemovedApps();
  if (!removed.includes(id)) saveRemovedApps([...removed, id]);
}

export interface Removal {
  /** The ids the back end really removed. */
  removed: string[];
  message: string;
  /** Nothing was removed and something failed (a rejection of every call included). */
  failure: boolean;
}

/**
 * Removes the apps one call each, so that only the apps the back end really removed are remembered;
 * the summary adds the calls' counts up. A call that is rejected counts as one failure; when every call
 * is rejected the message is the rejection itself.
 */
export async function removeApps(ids: readonly string[]): Promise<Removal> {
  const removed: string[] = [];
  let removedCount = 0;
  let failedCount = 0;
  let rejection: string | null = null;
  let answered = 0;
  for (const id of ids) {
    try {
      const summary = kSummary.exec(await removeBloatApps([id]));
      answered += 1;
      const [gone, failed] = summary ? [Number(summary[1]), Number(summary[2])] : [0, 1];
      removedCount += gone;
      failedCount += failed;
      if (gone > 0 && failed === 0) {
        removed.push(id);
        rememberRemoved(id);
      }
    } catch (reason) {
      failedCount += 1;
      rejection = failureText(reason);
    }
  }
  const message =
    answered === 0 && rejection !== null ? `Error: ${rejection}` : `Removed: ${removedCount}, Failed: ${failedCount}`;
  return { removed, message, failure: removedCount === 0 && failedCount > 0 };
}

// A removal outlives the page, like the apps it removes: a page shown again meanwhile shows it running
// and offers none of its apps a second time.
const removals = createRuns<{ count: number }, Removal>();

interface Message {
  text: string;
  failure: boolean;
}

export function DebloaterPage() {
  const [rows, setRows] = useState(() => {
    const removed = loadRemovedApps();
    return removableApps.filter((app) => !removed.includes(app.id));
  });
  const busyCount = removals.useCurrent()[0]?.count ?? null;
  const [message, setMessage] = useState<Message | null>(null);
  const messageLine = useRef<HTMLParagraphElement>(null);
  const selected = rows.filter((row) => row.selected);

  // The message stands under the rows and may lie below the part in view.
  useEffect(() => {
    if (message) messageLine.current?.scrollIntoView?.({ block: 'nearest' });
  }, [message]);

  removals.useOutcome(({ removed, message: text, failure }) => {
    setMessage({ text, failure });
    setRows((shown) => shown.filter((row) => !removed.includes(row.id)));
  });

  function remove() {
    const ids = selected.map((row) => row.id);
    if (ids.length === 0 || removals.current().length > 0) return;
    setMessage(null);
    void removals.start({ count: ids.length }, () => removeApps(ids));
  }

  return (
    <div data-testid="page-debloater" className="relative flex flex-col gap-[1rem]">
      <Panel className="p-[0.75rem]">
        <div className="mb-[0.5rem] flex items-center justify-between">
          <PanelHeader>Removable Apps</PanelHeader>
          <span data-testid="debloat-count" className="text-[10px] text-[#535659]">
            {selected.length} selected
          </span>
        </div>
        {rows.map((row) => (
          <CheckRow
            key={row.id}
            testId={`app-${row.id}`}
            name={row.name}
            checked={row.selected}
            onToggle={() =>
              setRows((shown) => shown.map((r) => (r.id === row.id ? { ...r, selected: !r.selected } : r)))
            }
          />
        ))}
        {selected.length > 0 && (
          <button
            type="button"
            data-testid="debloat-remove"
            disabled={busyCount !== null}
            onClick={remove}
            className="accent-text-dark mt-[0.75rem] w-full rounded-[0.25rem] border border-[#6b7280]/30 bg-[#6b7280]/20 py-[0.375rem] text-[11px] transition-colors hover:bg-[#6b7280]/30 disabled:cursor-wait disabled:opacity-50"
          >
            {busyCount !== null ? 'Removing...' : `Remove Selected (${selected.length})`}
          </button>
        )}
        {message !== null && (
          <p
            ref={messageLine}
            data-testid="debloat-message"
            className={`mt-[0.5rem] text-[11px] ${message.failure ? 'text-[#f87171]' : 'accent-text-dark'}`}
          >
            {message.text}
          </p>
        )}
      </Panel>
      {busyCount !== null && <BusyLayer scope="page" text={`Removing: ${busyCount} apps...`} />}
    </div>
  );
}
