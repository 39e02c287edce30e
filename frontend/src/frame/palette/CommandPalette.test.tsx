import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { commandRegistry } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { CommandPalette } from './CommandPalette';

const input = () => document.querySelector<HTMLInputElement>('.kova-palette-input')!;
const selected = () => document.querySelector('.kova-palette-row.is-selected')?.textContent;

describe('CommandPalette', () => {
  it('runs the selected command with Enter after the overlay has closed', () => {
    const ran = vi.fn(() => expect(useAppStore.getState().commandPaletteOpen).toBe(false));
    const registrations = [
      commandRegistry.register({ id: 'test.alpha', title: 'Test: Alpha Thing', run: () => {} }),
      commandRegistry.register({ id: 'test.beta', title: 'Test: Beta Thing', run: ran }),
    ];
    try {
      act(() => useAppStore.getState().setCommandPaletteOpen(true, '>'));
      render(<CommandPalette />);
      expect(input().value).toBe('>');
      expect(input().placeholder).toBe('Search files by name…  (› for commands)');
      fireEvent.change(input(), { target: { value: '>test thing' } });
      // the shorter title wins the tie
      expect(selected()).toBe('Test: Beta Thing');
      fireEvent.keyDown(input(), { key: 'ArrowDown' });
      fireEvent.keyDown(input(), { key: 'ArrowDown' });
      expect(selected()).toBe('Test: Alpha Thing');
      fireEvent.keyDown(input(), { key: 'ArrowUp' });
      expect(selected()).toBe('Test: Beta Thing');
      fireEvent.keyDown(input(), { key: 'Enter' });
      expect(ran).toHaveBeenCalledWith();
      expect(screen.queryByRole('dialog')).toBeNull();
    } finally {
      registrations.forEach((r) => r.dispose());
    }
  });

  it('says so when nothing matches and closes on Escape', () => {
    act(() => useAppStore.getState().setCommandPaletteOpen(true, '>'));
    render(<CommandPalette />);
    fireEvent.change(input(), { target: { value: '>zzzqqq' } });
    expect(screen.getByText('No matches')).toBeTruthy();
    fireEvent.keyDown(input(), { key: 'Escape' });
    expect(useAppStore.getState().commandPaletteOpen).toBe(false);
  });

  it('takes a new seed while open', () => {
    act(() => useAppStore.getState().setCommandPaletteOpen(true, '>'));
    render(<CommandPalette />);
    fireEvent.change(input(), { target: { value: '>abc' } });
    act(() => useAppStore.getState().setCommandPaletteOpen(true, ''));
    expect(input().value).toBe('');
  });

  it('keeps the focus while open: an editable block that takes it gives it back before the next key', async () => {
    const block = document.createElement('p');
    block.contentEditable = 'true';
    document.body.appendChild(block);
    try {
      act(() => useAppStore.getState().setCommandPaletteOpen(true, ''));
      render(<CommandPalette />);
      expect(document.activeElement).toBe(input());
      // A document that finished opening focuses its first block.
      act(() => block.focus());
      await act(async () => {
        await Promise.resolve();
      });
      expect(document.activeElement).toBe(input());
    } finally {
      block.remove();
    }
  });
});
