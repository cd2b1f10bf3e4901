import { useEffect, useRef, useState } from 'react';
import { applyRealTweak } from '../bridge/commands';
import { kSmallButton, Panel, PanelHeader } from '../components';
import { createRuns } from '../state/runs';
import {
  addRestoreEntry,
  deleteRestoreEntry,
  formatRestoreDate,
  loadRestoreEntries,
  type RestoreEntry,
} from '../state/storage';

// A restore point can take minutes; the creation outlives the page, so that a page shown again meanwhile
// still offers no second one and shows the entry when it arrives.
const creations = createRuns<{ name: string }, RestoreEntry[]>();

/** Asks for the system's restore point, then puts the entry in front of the stored list. */
async function createPoint(kept: string): Promise<RestoreEntry[]> {
  let label = kept;
  try {
    await applyRealTweak('create_restore', true);
  } catch (reason) {
    console.error('Failed to create restore point:', reason);
    label = `${kept} (local)`;
  }
  const now = new Date();
  // The stored list as it is now: deletions made while the point was being created stay deleted.
  return addRestoreEntry({ id: String(now.getTime()), name: label, date: formatRestoreDate(now) });
}

export function RestorePage() {
  const [entries, setEntries] = useState(loadRestoreEntries);
  const creating = creations.useCurrent().length > 0;
  const [formOpen, setFormOpen] = useState(false);
  const [name, setName] = useState('');
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (formOpen) field.current?.focus();
  }, [formOpen]);

  creations.useOutcome((stored) => {
    setEntries(stored);
    setFormOpen(false);
    setName('');
  });

  function create() {
    const kept = name.trim();
    if (kept === '' || creations.current().length > 0) return;
    void creations.start({ name: kept }, () => createPoint(kept));
  }

  function restore() {
    applyRealTweak('system_restore', true).catch((reason: unknown) => console.error('Restore failed:', reason));
  }

  function cancel() {
    setFormOpen(false);
    setName('');
  }

  return (
    <div data-testid="page-restore" className="flex flex-col gap-[1rem]">
      <Panel className="p-[0.75rem]">
        <div className="mb-[0.5rem] flex min-h-[26px] items-center justify-between gap-[0.5rem]">
          <PanelHeader>Restore Center</PanelHeader>
          {formOpen ? (
            <div className="flex items-center gap-[0.375rem]">
              <input
                ref={field}
                data-testid="restore-name"
                value={name}
                onChange={(event) => setName(event.target.value)}
                placeholder="Point name..."
                className="h-[24px] w-[140px] rounded-[0.25rem] border border-[#2a2a2e] bg-[#1d1e22] px-[0.5rem] text-[11px] text-white placeholder-[#535659]"
              />
              <button
                type="button"
                data-testid="restore-create"
                disabled={name.trim() === '' || creating}
                onClick={create}
                className={`accent-text-dark border-[#6b7280]/20 disabled:opacity-50 ${kSmallButton}`}
              >
                Create
              </button>
              <button
                type="button"
                data-testid="restore-cancel"
                onClick={cancel}
                className={`border-[#2a2a2e] text-[#535659] ${kSmallButton}`}
              >
                Cancel
              </button>
            </div>
          ) : (
            <button
              type="button"
              data-testid="restore-open-form"
              disabled={creating}
              onClick={() => setFormOpen(true)}
              className="rounded-[0.25rem] border border-[#2a2a2e] bg-[#1d1e22] px-[0.75rem] py-[0.25rem] text-[11px] text-[#888888] hover:border-[#535659] disabled:opacity-50"
            >
              Create Point
            </button>
          )}
        </div>
        {entries.length === 0 ? (
          <p data-testid="restore-empty" className="text-[11px] text-[#535659]">
            No restore points available. Click &quot;Create Point&quot; to save your current system state.
          </p>
        ) : (
          entries.map((entry) => (
            <div
              key={entry.id}
              data-testid="restore-entry"
              className="flex h-[38px] items-center justify-between gap-[0.5rem] rounded-[0.25rem] px-[0.5rem] hover:bg-white/[0.02]"
            >
              <div className="flex min-w-0 flex-col">
                <span data-testid="restore-entry-name" className="truncate text-[12px] text-white">
                  {entry.name}
                </span>
                <span data-testid="restore-entry-date" className="text-[9px] text-[#535659]">
                  {entry.date}
                </span>
              </div>
              <div className="flex items-center gap-[0.375rem]">
                <button
                  type="button"
                  data-testid="restore-restore"
                  onClick={restore}
                  className={`accent-text-dark border-[#6b7280]/20 bg-[#6b7280]/10 ${kSmallButton}`}
                >
                  Restore
                </button>
                <button
                  type="button"
                  data-testid="restore-delete"
                  onClick={() => setEntries(deleteRestoreEntry(entry.id))}
                  className={`border-[#2a2a2e] text-[#535659] hover:border-[#535659] hover:text-[#888888] ${kSmallButton}`}
                >
                  Delete
                </button>
              </div>
            </div>
          ))
        )}
      </Panel>
    </div>
  );
}
