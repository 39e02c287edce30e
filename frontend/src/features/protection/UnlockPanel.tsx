// Shown in place of a read-protected document until it is unlocked with its password.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { commandRegistry } from '../../core/registries/registries';
import { lockIcon } from './lockIcons';
import { messageOf } from './PasswordDialog';
import './protection.css';

export function UnlockPanel({ tabId }: { tabId: string }) {
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), [tabId]);

  const unlock = async () => {
    if (busy || !password) return;
    setBusy(true);
    try {
      await commandRegistry.execute('kova.core.unlockDocument', { password, tabId });
    } catch (err) {
      setError(messageOf(err));
      setPassword('');
      field.current?.focus();
    } finally {
      setBusy(false);
    }
  };

  const onKey = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      void unlock();
    }
  };

  return (
    <div className="kova-unlock-area">
      <div className="kova-unlock-panel">
        <span className="kova-unlock-icon" dangerouslySetInnerHTML={{ __html: lockIcon }} />
        <div className="kova-unlock-heading">This document is encrypted</div>
        <div className="kova-unlock-hint">Enter the password to read it.</div>
        <input
          ref={field}
          type="password"
          className="kova-protect-field"
          placeholder="Password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          onKeyDown={onKey}
          autoFocus
        />
        <div className="kova-protect-error" role="alert">
          {error}
        </div>
        <button
          className="kova-btn kova-btn-primary kova-unlock-button"
          disabled={busy || !password}
          onClick={() => void unlock()}
        >
          {busy ? 'Unlocking…' : 'Unlock'}
        </button>
      </div>
    </div>
  );
}
