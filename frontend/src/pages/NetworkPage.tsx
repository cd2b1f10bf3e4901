import { useEffect, useState } from 'react';
import { applyRealTweak, setDnsServers } from '../bridge/commands';
import { BusyLayer, CheckRow, Panel, PanelHeader, switchingText } from '../components';
import { dnsPresets, type DnsPreset, type TcpSettingRow } from '../data/network';
import { createRuns } from '../state/runs';
import { loadActiveDnsName, loadTcpStates, saveActiveDnsName, saveTcpStates, storeTcpFlag } from '../state/storage';

interface Change {
  kind: 'dns' | 'tcp';
  /** The busy layer's text. */
  text: string;
}

// A DNS or TCP/IP change outlives the page: its outcome is stored when it ends, and whichever Network
// page is shown by then shows the change still running and then its outcome.
const changes = createRuns<Change, void>();

async function changeDns(preset: DnsPreset): Promise<void> {
  try {
    await setDnsServers(preset.servers[0], preset.servers[1]);
    saveActiveDnsName(preset.name);
  } catch (reason) {
    console.error('DNS change failed:', reason);
  }
}

async function switchTcp(row: TcpSettingRow, wanted: boolean): Promise<void> {
  try {
    await applyRealTweak(row.tweakId, wanted);
    storeTcpFlag(row.id, wanted);
  } catch (reason) {
    // The system kept its setting, so the row keeps its tick too.
    console.error('TCP setting failed:', reason);
  }
}

export function NetworkPage() {
  const [activeDns, setActiveDns] = useState(loadActiveDnsName);
  const [rows, setRows] = useState(loadTcpStates);
  const running = changes.useCurrent();
  const busyText = running[0]?.text ?? null;
  const dnsBusy = running.some((change) => change.kind === 'dns');

  // Showing the page stores what it shows; later writes store only what changed, over what is stored.
  useEffect(() => {
    saveTcpStates(loadTcpStates());
    saveActiveDnsName(loadActiveDnsName());
  }, []);

  changes.useOutcome(() => {
    setActiveDns(loadActiveDnsName());
    setRows(loadTcpStates());
  });

  function choosePreset(preset: DnsPreset) {
    if (running.length > 0) return;
    void changes.start({ kind: 'dns', text: `Applying DNS: ${preset.name}...` }, () => changeDns(preset));
  }

  function switchRow(id: string) {
    const row = rows.find((r) => r.id === id);
    if (!row || running.length > 0) return;
    const wanted = !row.enabled;
    // The one row without a tweak is the page's own tick.
    if (row.tweakId === '') {
      setRows(storeTcpFlag(id, wanted));
      return;
    }
    void changes.start({ kind: 'tcp', text: switchingText(wanted, row.name) }, () => switchTcp(row, wanted));
  }

  const active = activeDns === null ? null : dnsPresets.find((preset) => preset.name === activeDns);

  return (
    <div data-testid="page-network" className="flex flex-col gap-[1rem]">
      <Panel className="flex flex-col gap-[1rem] p-[0.75rem]">
        <div className="flex flex-col gap-[0.5rem]">
          <PanelHeader>DNS Presets</PanelHeader>
          <div className="flex flex-wrap gap-[0.5rem]">
            {dnsPresets.map((preset) => (
              <button
                key={preset.name}
                type="button"
                data-testid={`dns-${preset.name}`}
                aria-pressed={preset.name === activeDns}
                disabled={dnsBusy}
                onClick={() => choosePreset(preset)}
                className={`rounded-[0.25rem] border px-[0.75rem] py-[0.25rem] text-[11px] transition-colors disabled:cursor-wait disabled:opacity-50 ${
                  preset.name === activeDns
                    ? 'accent-text-dark border-[#6b7280]/30 bg-[#6b7280]/20'
                    : 'border-[#2a2a2e] bg-[#1d1e22] text-[#888888] hover:border-[#535659]'
                }`}
              >
                {preset.name}
              </button>
            ))}
          </div>
          {activeDns !== null && (
            <span data-testid="dns-active" className="text-[10px] text-[#535659]">
              Active: {active ? active.servers.join(', ') : ''}
            </span>
          )}
        </div>
        <div className="flex flex-col gap-[0.25rem]">
          <PanelHeader>TCP/IP Settings</PanelHeader>
          <div>
            {rows.map((row) => (
              <CheckRow
                key={row.id}
                testId={`tcp-${row.id}`}
                name={row.name}
                checked={row.enabled}
                onToggle={() => switchRow(row.id)}
              />
            ))}
          </div>
        </div>
      </Panel>
      {busyText !== null && <BusyLayer scope="window" text={busyText} />}
    </div>
  );
}
