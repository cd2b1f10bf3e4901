import { useState } from 'react';
import { applyRealTweak } from '../bridge/commands';
import { CheckRow, Panel, PanelHeader } from '../components';
import { settingsToggles } from '../data/settingsToggles';

/** Seven ticks that start from their defaults on every showing; only "Start with Windows" acts. */
export function SettingsPage() {
  const [toggles, setToggles] = useState(settingsToggles);

  async function switchRow(id: string) {
    const toggle = toggles.find((t) => t.id === id);
    if (!toggle) return;
    const wanted = !toggle.enabled;
    if (id === 'startup') {
      try {
        await applyRealTweak('startup', wanted);
      } catch (reason) {
        // The start-at-logon entry did not change, so neither does the tick.
        console.error('Failed to set startup:', reason);
        return;
      }
    }
    setToggles((shown) => shown.map((t) => (t.id === id ? { ...t, enabled: wanted } : t)));
  }

  return (
    <div data-testid="page-settings" className="flex flex-col gap-[1rem]">
      <Panel className="p-[0.75rem]">
        <PanelHeader className="mb-[0.5rem]">Settings</PanelHeader>
        {toggles.map((toggle) => (
          <CheckRow
            key={toggle.id}
            testId={`setting-${toggle.id}`}
            name={toggle.name}
            checked={toggle.enabled}
            onToggle={() => void switchRow(toggle.id)}
          />
        ))}
      </Panel>
    </div>
  );
}
