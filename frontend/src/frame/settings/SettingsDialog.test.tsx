import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { SETTINGS_DEFAULTS, useAppStore } from '../../core/store/appStore';
import { SettingsDialog } from './SettingsDialog';

const open = (page: string | null = null) =>
  act(() => useAppStore.setState({ ...SETTINGS_DEFAULTS, settingsOpen: true, settingsPage: page }));

beforeEach(() => useAppStore.setState({ settingsOpen: false, settingsPage: null }));

describe('SettingsDialog', () => {
  it('writes a switch the moment it is clicked, and a file-tree filter turns the tree on', () => {
    open();
    render(<SettingsDialog />);
    const allFiles = screen.getByRole('switch', { name: 'Show non-Markdown files' });
    expect(allFiles.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(allFiles);
    expect(useAppStore.getState().showAllFiles).toBe(true);
    expect(useAppStore.getState().showFileTree).toBe(true);
    expect(screen.getByRole('switch', { name: 'Show file tree' }).getAttribute('aria-checked')).toBe('true');
  });

  it('opens once on the requested page and shows the brightness levels only in the dark theme', () => {
    open('appearance');
    render(<SettingsDialog />);
    expect(useAppStore.getState().settingsPage).toBeNull();
    expect(screen.queryByRole('radiogroup', { name: 'Reading text brightness' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Dark/ }));
    expect(useAppStore.getState().theme).toBe('dark');
    act(() => useAppStore.getState().setDarkInk(50));
    expect(screen.getByRole('radio', { name: 'Clear' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('radio', { name: 'White' }));
    expect(useAppStore.getState().darkInk).toBe(90);
  });

  it('follows the editor mode in its hint and closes on its button', () => {
    open('editor');
    render(<SettingsDialog />);
    fireEvent.click(screen.getByRole('button', { name: 'Editing' }));
    expect(useAppStore.getState().defaultDocMode).toBe('edit');
    expect(screen.getByText(/Documents open ready to edit/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close settings' }));
    expect(useAppStore.getState().settingsOpen).toBe(false);
  });
});
