import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { BusyLayer } from '../src/components';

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

  it('is dismissed by a click only when it offers that', () => {
    const dismiss = vi.fn();
    const { rerender } = render(<BusyLayer scope="window" text="a" onDismiss={dismiss} />);
    expect(screen.getByTestId('busy-layer').textContent).toContain('Click anywhere to dismiss');
    fireEvent.click(screen.getByTestId('busy-layer'));
    expect(dismiss).toHaveBeenCalledTimes(1);
    rerender(<BusyLayer scope="window" text="a" />);
    expect(screen.getByTestId('busy-layer').textContent).toBe('a');
  });
});
