// Shown in place of a read-protected document until it is unlocked with its password.

import { useEffect, useRef, useState } from 'react';
import { lockIcon } from './lockIcons';
import { passwordFieldKeys, usePasswordCommand } from './passwordForm';
import './protection.css';

export function UnlockPanel({ tabId }: { tabId: string }) {
  const [password, setPassword] = useState('');
  const { busy, error, run } = usePasswordCommand();
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), [tabId]);

  const unlock = async () => {
    if (busy || !password) return;
    if (await run('kova.core.unlockDocument', { password, tabId })) return;
    setPassword('');
    field.current?.focus();
  };

  const onKey = passwordFieldKeys(() => void unlock());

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
