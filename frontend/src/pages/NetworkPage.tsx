import { useEffect, useState } from 'react';
import { applyRealTweak, setDnsServers } from '../bridge/commands';
import { BusyLayer, CheckRow, Panel, PanelHeader, switchingText } from '../components';
import { dnsPresets, type DnsPreset } from '../data/network';
import { loadActiveDnsName, loadTcpStates, saveActiveDnsName, saveTcpStates } from '../state/storage';

export function NetworkPage() {
  const [activeDns, setActiveDns] = useState(loadActiveDnsName);
  const [dnsBusy, setDnsBusy] = useState(false);
  const [busyText, setBusyText] = useState<string | null>(null);
  const [rows, setRows] = useState(loadTcpStates);

  useEffect(() => saveTcpStates(rows), [rows]);
  useEffect(() => saveActiveDnsName(activeDns), [activeDns]);

  async function choosePreset(preset: DnsPreset) {
    setDnsBusy(true);
    setBusyText(`Applying DNS: ${preset.name}...`);
    try {
      await setDnsServers(preset.servers[0], preset.servers[1]);
      setActiveDns(preset.name);
    } catch (reason) {
      console.error('DNS change failed:', reason);
    }
    setDnsBusy(false);
    setBusyText(null);
  }

  async function switchRow(id: string) {
    const row = rows.find((r) => r.id === id);
    if (!row) return;
    const wanted = !row.enabled;
    const setFlag = () => setRows((shown) => shown.map((r) => (r.id === id ? { ...r, enabled: wanted } : r)));
    // The one row without a tweak is the page's own tick.
    if (row.tweakId === '') return setFlag();
    setBusyText(switchingText(wanted, row.name));
    try {
      await applyRealTweak(row.tweakId, wanted);
      setFlag();
    } catch (reason) {
      // The system kept its setting, so the row keeps its tick too.
      console.error('TCP setting failed:', reason);
    }
    setBusyText(null);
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
                onClick={() => void choosePreset(preset)}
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
                onToggle={() => void switchRow(row.id)}
              />
            ))}
          </div>
        </div>
      </Panel>
      {busyText !== null && <BusyLayer scope="window" text={busyText} />}
    </div>
  );
}
