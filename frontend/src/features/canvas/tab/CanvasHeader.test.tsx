import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createTab } from '../../../core/store/appStore';
import { useMobileUiStore } from '../../../core/store/mobileUiStore';
import { CanvasHeader, type CanvasHeaderProps } from './CanvasHeader';

afterEach(() => {
  cleanup();
  useMobileUiStore.setState({ sheet: null });
});

function header(overrides: Partial<CanvasHeaderProps> = {}) {
  const props: CanvasHeaderProps = {
    tab: createTab('t', 'canvas', { name: 'Plan' }),
    narrow: false,
    notice: null,
    fileTarget: null,
    canUndo: false,
    canRedo: false,
    needsSaving: false,
    copied: false,
    onRename: vi.fn(),
    onUndo: vi.fn(),
    onRedo: vi.fn(),
    onSave: vi.fn(),
    onCopy: vi.fn(),
    onExportPng: vi.fn(),
    onExportSvg: vi.fn(),
    onRelayout: vi.fn(),
    onToggleShortcuts: vi.fn(),
    ...overrides,
  };
  render(<CanvasHeader {...props} />);
  return props;
}

describe('the canvas header', () => {
  it('wide: the notice, the saved state and the doc-tab name without its extension', () => {
    header({ notice: 'Kova Notes/Canvas/Plan.md', fileTarget: '/n/Canvas/Plan.md' });
    expect(screen.getByText('Saved to Kova Notes/Canvas/Plan.md').title).toBe('/n/Canvas/Plan.md');
    expect((screen.getByTitle('Saved') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTitle('Back to reading')).toBeNull();
    cleanup();
    const onBack = vi.fn();
    header({ tab: createTab('d', 'doc', { name: 'plan.md' }), onBackToReading: onBack, needsSaving: true });
    const name = screen.getByLabelText('Canvas name') as HTMLInputElement;
    expect([name.value, name.readOnly, name.title]).toEqual(['plan', true, 'Document name (rename via the file tree)']);
    expect(screen.getByText('.md')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Back to reading'));
    expect(onBack).toHaveBeenCalled();
  });

  it('narrow: Menu opens the home sheet; More lists the exports and layouts and closes on a choice or outside', () => {
    const props = header({ narrow: true, notice: 'N/Canvas/Plan.md' });
    expect(screen.queryByTitle('Export SVG')).toBeNull();
    expect(document.querySelector('.kova-canvas-saved-float')?.textContent).toBe('Saved to N/Canvas/Plan.md');
    fireEvent.click(screen.getByTitle('Menu'));
    expect(useMobileUiStore.getState().sheet).toBe('home');
    fireEvent.click(screen.getByTitle('More'));
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      'Copy view as PNG',
      'Export PNG',
      'Export SVG',
      'Auto-layout: tree →',
      'Auto-layout: tree ↓',
      'Auto-layout: radial',
      'Auto-layout: force',
    ]);
    fireEvent.click(screen.getByText('Auto-layout: radial'));
    expect(props.onRelayout).toHaveBeenCalledWith('radial');
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByTitle('More'));
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
