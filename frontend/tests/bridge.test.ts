import { describe, expect, it } from 'vitest';
import { failureText, hostApp, hostWindow, invoke, kNoHost, openExternal } from '../src/bridge';
import { FakeBridge } from './fakes/fakeBridge';

describe('invoke', () => {
  it('sends the command with its arguments and resolves with the value', async () => {
    const bridge = new FakeBridge().install().resolve('apply_real_tweak', 'Applied: 0 -> 1');
    await expect(invoke('apply_real_tweak', { tweakId: 'g1', enable: true })).resolves.toBe('Applied: 0 -> 1');
    expect(bridge.calls).toEqual([{ cmd: 'apply_real_tweak', args: { tweakId: 'g1', enable: true } }]);
  });

  it('sends an empty argument object when none is given', async () => {
    const bridge = new FakeBridge().install().resolve('get_system_metrics', {});
    await invoke('get_system_metrics');
    expect(bridge.calls[0]!.args).toEqual({});
  });

  it.each([
    ['a plain text', 'Failed to run PowerShell'],
    ['a CommandError record', { category: 'SystemError', details: null, message: 'PowerShell command failed' }],
  ])('rejects with %s exactly as the host sent it', async (_, failure) => {
    new FakeBridge().install().reject('anything', failure);
    await expect(invoke('anything')).rejects.toBe(failure);
  });

  it('rejects when the page runs without the host', async () => {
    delete window.__brimwell;
    await expect(invoke('get_system_metrics')).rejects.toBe(kNoHost);
  });

  it('turns a channel that throws into a rejection', async () => {
    window.__brimwell = {
      invoke: () => {
        throw new Error('channel closed');
      },
    };
    await expect(invoke('x')).rejects.toThrow('channel closed');
  });
});

describe('host operations', () => {
  it.each([
    ['minimize', () => hostWindow.minimize(), 'plugin:window|minimize', {}],
    ['close', () => hostWindow.close(), 'plugin:window|close', {}],
    ['set size', () => hostWindow.setSize(780, 450), 'plugin:window|set_size', { width: 780, height: 450 }],
    ['center', () => hostWindow.center(), 'plugin:window|center', {}],
    ['drag', () => hostWindow.startDragging(), 'plugin:window|start_dragging', {}],
    ['maximize toggle', () => hostWindow.toggleMaximize(), 'plugin:window|internal_toggle_maximize', {}],
    ['focus', () => hostWindow.setFocus(), 'plugin:window|set_focus', {}],
    ['open a link', () => openExternal('https://example.org/'), 'plugin:shell|open', { path: 'https://example.org/' }],
    ['app name', () => hostApp.name(), 'plugin:app|name', {}],
    ['app version', () => hostApp.version(), 'plugin:app|version', {}],
    ['app identifier', () => hostApp.identifier(), 'plugin:app|identifier', {}],
  ])('%s goes to the host under its own name', async (_, call, cmd, args) => {
    const bridge = new FakeBridge().install().resolve(cmd, null);
    await call();
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });
});

describe('failureText', () => {
  it.each([
    ['Failed to check for updates: timeout', 'Failed to check for updates: timeout'],
    [{ category: 'NotFound', details: null, message: 'Preset not found' }, 'Preset not found'],
    [new Error('boom'), 'boom'],
    [42, '42'],
    [null, 'null'],
  ])('gives the text of %j', (failure, expected) => {
    expect(failureText(failure)).toBe(expected);
  });
});
