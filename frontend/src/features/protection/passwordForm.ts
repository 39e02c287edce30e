// What the password dialog and the unlock panel share: one command run at a
// time, its failure shown, and the keys of a password field kept to the form.

import { useState, type KeyboardEvent } from 'react';
import { commandRegistry } from '../../core/registries/registries';

export function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function usePasswordCommand() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  /** Runs the command unless one is running; true when it succeeded. */
  const run = async (id: string, args: object): Promise<boolean> => {
    if (busy) return false;
    setBusy(true);
    try {
      await commandRegistry.execute(id, args);
      return true;
    } catch (err) {
      setError(messageOf(err));
      return false;
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}

/** Enter submits and Escape cancels; no key press in the field reaches the application. */
export function passwordFieldKeys(submit: () => void, cancel?: () => void) {
  return (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      submit();
    } else if (event.key === 'Escape' && cancel) {
      event.preventDefault();
      cancel();
    }
  };
}
