import { fireEvent, render, screen } from '@testing-library/react';
import postcss, { type Rule } from 'postcss';
import { describe, expect, it, vi } from 'vitest';
import { BusyLayer, CheckRow } from '../src/components';
import indexCss from '../src/index.css?raw';

describe('busy layer', () => {
  it.each([
    ['window', false],
    ['page', true],
  ] as const)('in %s scope lies inside the page: %s; nothing scrolls under it', (scope, inside) => {
    render(
      <div data-testid="page">
        <BusyLayer scope={scope} text="Working..." />
      </div>,
    );
    const layer = screen.getByTestId('busy-layer');
    expect(screen.getByTestId('page').contains(layer)).toBe(inside);
    expect(fireEvent.wheel(layer)).toBe(false);
  });

  it.each([
    ['a click', () => fireEvent.click(screen.getByTestId('busy-layer'))],
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
  ])('is dismissed by %s only when it offers that', (_, act) => {
    const dismiss = vi.fn();
    const { rerender } = render(<BusyLayer scope="window" text="a" onDismiss={dismiss} />);
    expect(screen.getByTestId('busy-layer').textContent).toContain('Click anywhere to dismiss');
    fireEvent.keyDown(document.body, { key: 'Enter' });
    act();
    expect(dismiss).toHaveBeenCalledTimes(1);
    rerender(<BusyLayer scope="window" text="a" />);
    expect(screen.getByTestId('busy-layer').textContent).toBe('a');
    act();
    expect(dismiss).toHaveBeenCalledTimes(1);
  });
});

describe('a switch row', () => {
  it.each([
    ['Space', { key: ' ' }, 1],
    ['Enter', { key: 'Enter' }, 1],
    ['a held key repeating', { key: ' ', repeat: true }, 0],
    ['another key', { key: 'a' }, 0],
  ])('%s on it acts as a click: %i toggle', (_, key, toggles) => {
    const onToggle = vi.fn();
    const icon = <span tabIndex={0} data-testid="icon" />;
    render(<CheckRow testId="row" name="Row" checked={false} onToggle={onToggle} extras={icon} />);
    const row = screen.getByTestId('row');
    expect([row.getAttribute('role'), row.getAttribute('aria-checked'), row.tabIndex]).toEqual(['switch', 'false', 0]);
    const notPrevented = fireEvent.keyDown(row, key);
    expect(onToggle).toHaveBeenCalledTimes(toggles);
    // Space and Enter are the row's: neither scrolls the page nor reaches anything else.
    expect(notPrevented).toBe(key.key === 'a');
    // A key on a control inside the row is that control's own.
    fireEvent.keyDown(screen.getByTestId('icon'), key);
    expect(onToggle).toHaveBeenCalledTimes(toggles);
  });
});

describe('the focus look', () => {
  const rules: Rule[] = [];
  postcss.parse(indexCss).walkRules((rule) => void rules.push(rule));
  const about = (pseudo: RegExp) => rules.filter((rule) => rule.selectors.some((selector) => pseudo.test(selector)));
  const declarations = (rule: Rule) => rule.nodes.flatMap((node) => (node.type === 'decl' ? [`${node.prop}: ${node.value}`] : []));

  it('draws no outline for any focus', () => {
    const outlines = rules.flatMap(declarations).filter((decl) => decl.startsWith('outline'));
    expect(outlines.length).toBeGreaterThan(0);
    expect(outlines.every((decl) => decl === 'outline: none')).toBe(true);
  });

  it('shows a cue only for the keyboard focus, and not on text fields, which show it by their border', () => {
    // The focus of a pointer (:focus alone) changes nothing but the outline it takes away.
    for (const rule of about(/:focus(?![-\w])/u)) expect(declarations(rule), rule.selector).toEqual(['outline: none']);
    const cues = about(/:focus-visible/u).filter((rule) => declarations(rule).some((decl) => !decl.startsWith('outline')));
    expect(cues.length).toBeGreaterThan(0);
    for (const rule of cues) {
      expect(rule.selectors.every((selector) => selector.includes(':focus-visible')), rule.selector).toBe(true);
      expect(rule.selectors.every((selector) => !/^(input|textarea)\b/u.test(selector)), rule.selector).toBe(true);
    }
    expect(cues.some((rule) => rule.selector.includes(':not(input, textarea)'))).toBe(true);
  });
});
