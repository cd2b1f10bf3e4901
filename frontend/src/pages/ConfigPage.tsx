import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { applyRealTweak, openConfigFolder } from '../bridge/commands';
import { BusyLayer, kSmallButton, Panel, SlotToast, switchingText, useMounted, useSlotToast } from '../components';
import { optimizerCatalog } from '../data/optimizerCatalog';
import {
  loadActiveConfigId,
  loadConfigs,
  loadTweakStates,
  saveConfigs,
  setActiveConfigId,
  storeTweakFlag,
  type Config,
} from '../state/storage';
import { tweakToggles } from '../state/tweakToggles';

/** The file an exported config is offered as: its name with every other character than A-Z, a-z, 0-9 as "_". */
export function exportFileName(name: string): string {
  return `${name.replace(/[^A-Za-z0-9]/gu, '_')}.json`;
}

/** An exported config: its four fields in order, indented by two spaces. */
export function exportText({ id, name, tweakStates, createdAt }: Config): string {
  return JSON.stringify({ id, name, tweakStates, createdAt }, null, 2);
}

function download(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(url);
}

const countOf = (flags: Record<string, boolean>) => Object.values(flags).filter(Boolean).length;

/**
 * Applies a config: every Optimizer tweak whose flag in the config differs from the stored one is sent,
 * one at a time in catalogue order, and its flag stored once the system took it. Returns the number of
 * changes the back end refused.
 */
async function applyConfig(config: Config, onStep: (text: string) => void): Promise<number> {
  // An Optimizer toggle whose busy layer was dismissed may still run: its flag is stored only when it
  // ends, so the config is compared with the flags once none runs, and nothing it sends crosses it.
  const [running] = tweakToggles.current();
  if (running) {
    onStep(switchingText(running.wanted, running.name));
    await tweakToggles.idle();
  }
  const stored = loadTweakStates();
  let failures = 0;
  for (const tweak of optimizerCatalog.flatMap((group) => group.tweaks)) {
    const wanted = config.tweakStates[tweak.id] ?? tweak.enabled;
    if (wanted === (stored[tweak.id] ?? tweak.enabled)) continue;
    onStep(switchingText(wanted, tweak.name));
    try {
      await applyRealTweak(tweak.id, wanted);
      storeTweakFlag(tweak.id, wanted);
    } catch {
      failures += 1;
    }
  }
  return failures;
}

function loadedText(name: string, failures: number): string {
  if (failures === 0) return `Loaded "${name}"`;
  return `Loaded "${name}" (${failures} ${failures === 1 ? 'change' : 'changes'} failed)`;
}

const kRowButton = 'rounded-[0.25rem] px-[0.375rem] py-[1px] text-[9px] text-[#888888] hover:bg-white/[0.05] hover:text-white';
const kField =
  'h-[24px] rounded-[0.25rem] border border-[#2a2a2e] bg-[#1d1e22] px-[0.5rem] text-[11px] text-white placeholder-[#535659]';

interface Editing {
  id: string;
  text: string;
}

export function ConfigPage() {
  const [configs, setConfigs] = useState(loadConfigs);
  const [activeId, setActiveId] = useState(loadActiveConfigId);
  const [formOpen, setFormOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [busyText, setBusyText] = useState<string | null>(null);
  const { message, show } = useSlotToast();
  const mounted = useMounted();
  const newField = useRef<HTMLInputElement>(null);
  const renameField = useRef<HTMLInputElement>(null);

  useEffect(() => saveConfigs(configs), [configs]);
  useEffect(() => {
    if (formOpen) newField.current?.focus();
  }, [formOpen]);
  useEffect(() => {
    renameField.current?.focus();
  }, [editing?.id]);

  function closeForm() {
    setFormOpen(false);
    setNewName('');
  }

  function saveNew() {
    const name = newName.trim();
    if (name === '') return;
    const now = Date.now();
    setConfigs((list) => [{ id: String(now), name, tweakStates: loadTweakStates(), createdAt: now }, ...list]);
    closeForm();
    show(`Config "${name}" saved`);
  }

  async function load(config: Config) {
    if (busyText !== null) return;
    const failures = await applyConfig(config, (text) => mounted.current && setBusyText(text));
    setActiveConfigId(config.id);
    if (!mounted.current) return;
    setBusyText(null);
    setActiveId(config.id);
    show(loadedText(config.name, failures));
  }

  function overwrite(config: Config) {
    const tweakStates = loadTweakStates();
    const createdAt = Date.now();
    setConfigs((list) => list.map((c) => (c.id === config.id ? { ...c, tweakStates, createdAt } : c)));
    show(`Overwritten "${config.name}" with current settings`);
  }

  function exportConfig(config: Config) {
    download(exportFileName(config.name), exportText(config));
    show(`Exported "${config.name}"`);
  }

  function rename() {
    if (!editing) return;
    const name = editing.text.trim();
    if (name === '') return;
    setConfigs((list) => list.map((c) => (c.id === editing.id ? { ...c, name } : c)));
    setEditing(null);
  }

  function onRenameKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Enter') rename();
    else if (event.key === 'Escape') setEditing(null);
  }

  function remove(config: Config) {
    setConfigs((list) => list.filter((c) => c.id !== config.id));
    if (config.id === activeId) {
      setActiveId(null);
      setActiveConfigId(null);
    }
    show(`Deleted "${config.name}"`);
  }

  function openFolder() {
    openConfigFolder().catch(() => mounted.current && show('Config folder: %APPDATA%/brimwell'));
  }

  return (
    <div data-testid="page-presets" className="flex flex-col gap-[1rem]">
      <Panel className="flex flex-col gap-[0.5rem] py-[0.75rem]">
        <div className="flex items-center justify-between px-[0.75rem]">
          <h2 className="text-[11px] font-semibold uppercase text-[#535659]">Configs</h2>
          <div className="flex items-center gap-[0.375rem]">
            <button
              type="button"
              data-testid="config-open-folder"
              onClick={openFolder}
              className={`border-[#1a1a1e] text-[#535659] ${kSmallButton}`}
            >
              Open Folder
            </button>
            <button
              type="button"
              data-testid="config-new"
              onClick={() => setFormOpen(true)}
              className={`accent-text-dark border-[#6b7280]/20 ${kSmallButton}`}
            >
              + New Config
            </button>
          </div>
        </div>
        {formOpen && (
          <div
            data-testid="config-form"
            className="mx-[0.75rem] flex flex-col gap-[0.5rem] rounded-[6px] border border-[#1a1a1e]/50 bg-[#0d0d0f]/60 p-[0.75rem]"
          >
            <span className="text-[10px] text-[#535659]">Save current tweak settings as a new config:</span>
            <div className="flex items-center gap-[0.375rem]">
              <input
                ref={newField}
                data-testid="config-name"
                value={newName}
                onChange={(event) => setNewName(event.target.value)}
                onKeyDown={(event) => event.key === 'Enter' && saveNew()}
                placeholder="Config name..."
                className={`min-w-0 flex-1 ${kField}`}
              />
              <button
                type="button"
                data-testid="config-save"
                disabled={newName.trim() === ''}
                onClick={saveNew}
                className={`accent-text-dark border-[#6b7280]/20 disabled:opacity-40 ${kSmallButton}`}
              >
                Save
              </button>
              <button
                type="button"
                data-testid="config-cancel"
                onClick={closeForm}
                className={`border-[#2a2a2e] text-[#535659] ${kSmallButton}`}
              >
                Cancel
              </button>
            </div>
          </div>
        )}
        {configs.length === 0 && !formOpen && (
          <p data-testid="config-empty" className="px-[0.75rem] text-[11px] text-[#3a3a3e]">
            No configs saved yet. Click &quot;+ New Config&quot; to save your current tweak settings.
          </p>
        )}
        <div>
          {configs.map((config) => {
            const active = config.id === activeId;
            return (
              <div
                key={config.id}
                data-testid="config-row"
                data-active={active ? '' : undefined}
                className={`group flex h-[38px] items-center justify-between gap-[0.5rem] px-[0.75rem] ${
                  active ? 'bg-[#6b7280]/[0.08]' : 'hover:bg-white/[0.02]'
                }`}
              >
                <div className="flex min-w-0 flex-col">
                  {editing?.id === config.id ? (
                    <div className="flex items-center gap-[0.25rem]">
                      <input
                        ref={renameField}
                        data-testid="config-rename-field"
                        value={editing.text}
                        onChange={(event) => setEditing({ id: config.id, text: event.target.value })}
                        onKeyDown={onRenameKey}
                        className={`w-[120px] ${kField}`}
                      />
                      <button type="button" data-testid="config-rename-save" onClick={rename} className={kRowButton}>
                        Save
                      </button>
                    </div>
                  ) : (
                    <span
                      data-testid="config-row-name"
                      className={`truncate text-[12px] ${active ? 'accent-text-dark font-medium' : 'text-[#c8c8c8]'}`}
                    >
                      {config.name}
                    </span>
                  )}
                  <span data-testid="config-row-info" className="text-[9px] text-[#3a3a3e]">
                    {countOf(config.tweakStates)} tweaks · {new Date(config.createdAt).toLocaleDateString()}
                  </span>
                </div>
                {/* Shown while the row is hovered or holds the focus: Enter never presses a button the user cannot see. */}
                <div className="flex items-center gap-[0.125rem] opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
                  <button type="button" data-testid="config-load" onClick={() => void load(config)} className={kRowButton}>
                    Load
                  </button>
                  <button type="button" data-testid="config-overwrite" onClick={() => overwrite(config)} className={kRowButton}>
                    Save
                  </button>
                  <button type="button" data-testid="config-export" onClick={() => exportConfig(config)} className={kRowButton}>
                    Export
                  </button>
                  <button
                    type="button"
                    data-testid="config-rename"
                    aria-label="Rename"
                    onClick={() => setEditing({ id: config.id, text: config.name })}
                    className={kRowButton}
                  >
                    ✎
                  </button>
                  <button
                    type="button"
                    data-testid="config-delete"
                    aria-label="Delete"
                    onClick={() => remove(config)}
                    className={kRowButton}
                  >
                    ✕
                  </button>
                </div>
              </div>
            );
          })}
        </div>
      </Panel>
      {busyText !== null && <BusyLayer scope="window" text={busyText} />}
      <SlotToast message={message} />
    </div>
  );
}
