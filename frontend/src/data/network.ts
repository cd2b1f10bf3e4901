export interface DnsPreset {
  readonly name: string;
  /** Primary first, then secondary. */
  readonly servers: readonly [string, string];
}

export const dnsPresets: readonly DnsPreset[] = [
  { name: 'Cloudflare', servers: ['1.1.1.1', '1.0.0.1'] },
  { name: 'Google', servers: ['8.8.8.8', '8.8.4.4'] },
  { name: 'Quad9', servers: ['9.9.9.9', '149.112.112.112'] },
  { name: 'OpenDNS', servers: ['208.67.222.222', '208.67.220.220'] },
];

export interface TcpSettingRow {
  readonly id: string;
  readonly name: string;
  readonly enabled: boolean;
  /** The real-tweak id sent with the row; empty for the row that is the page's own. */
  readonly tweakId: string;
}

/** The six TCP/IP rows in display order, with their built-in defaults. */
export const tcpSettingRows: readonly TcpSettingRow[] = [
  { id: 'nagle', name: "Disable Nagle's Algorithm", enabled: false, tweakId: 'n1' },
  { id: 'window', name: 'TCP Window Scaling', enabled: true, tweakId: '' },
  { id: 'rss', name: 'Receive Side Scaling (RSS)', enabled: false, tweakId: 'rss' },
  { id: 'autotuning', name: 'Disable Auto-Tuning', enabled: false, tweakId: 'n3' },
  { id: 'timestamps', name: 'Disable TCP Timestamps', enabled: false, tweakId: 'timestamps' },
  { id: 'ecn', name: 'Enable ECN Capability', enabled: false, tweakId: 'ecn' },
];
