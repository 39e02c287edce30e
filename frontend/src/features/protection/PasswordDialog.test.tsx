import { act, fireEvent, render } from '@testing-library/react';
import { expect, test } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { commandRegistry } from '../../core/registries/registries';
import { PasswordDialog } from './PasswordDialog';
import { UnlockPanel } from './UnlockPanel';

const field = (root: HTMLElement, placeholder: string) =>
  root.querySelector(`input[placeholder="${placeholder}"]`) as HTMLInputElement;
const button = (root: HTMLElement, text: string) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement;

test('the dialog titles its kind, refuses a differing confirmation and shows a failing command', async () => {
  const calls: unknown[] = [];
  commandRegistry.register({
    id: 'kova.core.protectDocument',
    title: 'x',
    run: async (args) => {
      calls.push(args);
      throw new Error('document is already protected — unprotect first');
    },
  });
  useAppStore.getState().setPasswordPrompt({ kind: 'protect-read', tabId: 'tab-1' });
  const { container } = render(<PasswordDialog />);
  expect(container.textContent).toContain('Encrypt document');
  expect(button(container, 'OK').disabled).toBe(true);
  fireEvent.change(field(container, 'Password'), { target: { value: 'one' } });
  fireEvent.change(field(container, 'Confirm password'), { target: { value: 'two' } });
  fireEvent.click(button(container, 'OK'));
  expect(container.textContent).toContain('Passwords do not match');
  expect(calls).toHaveLength(0);
  fireEvent.change(field(container, 'Confirm password'), { target: { value: 'one' } });
  await act(async () => void fireEvent.keyDown(field(container, 'Confirm password'), { key: 'Enter' }));
  expect(calls).toEqual([{ mode: 'read', password: 'one', tabId: 'tab-1' }]);
  expect(container.textContent).toContain('document is already protected — unprotect first');
  expect(field(container, 'Password').value).toBe('');
  fireEvent.keyDown(field(container, 'Password'), { key: 'Escape' });
  expect(useAppStore.getState().passwordPrompt).toBeNull();
});

test('the unlock panel runs the unlock command with the tab and shows its error', async () => {
  const calls: unknown[] = [];
  commandRegistry.register({
    id: 'kova.core.unlockDocument',
    title: 'x',
    run: async (args) => {
      calls.push(args);
      throw new Error('wrong password');
    },
  });
  const { container } = render(<UnlockPanel tabId="tab-7" />);
  expect(container.textContent).toContain('This document is encrypted');
  expect(container.textContent).toContain('Enter the password to read it.');
  fireEvent.change(field(container, 'Password'), { target: { value: 'guess' } });
  await act(async () => void fireEvent.click(button(container, 'Unlock')));
  expect(calls).toEqual([{ password: 'guess', tabId: 'tab-7' }]);
  expect(container.textContent).toContain('wrong password');
  expect(field(container, 'Password').value).toBe('');
});
