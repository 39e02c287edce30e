// The password dialog of the protect, remove-protection and unlock-to-edit
// requests, shown while the store holds a password prompt.

import { useEffect, useRef, useState } from 'react';
import { useAppStore } from '../../core/store/appStore';
import type { PasswordPromptRequest } from '../../core/store/types';
import { lockIcon } from './lockIcons';
import { passwordFieldKeys, usePasswordCommand } from './passwordForm';
import './protection.css';

const titles: Record<PasswordPromptRequest['kind'], string> = {
  'protect-read': 'Encrypt document',
  'protect-write': 'Require password to edit',
  unprotect: 'Remove password protection',
  'unlock-edit': 'Password required to edit',
};

function commandFor(prompt: PasswordPromptRequest, password: string): [string, object] {
  const { tabId } = prompt;
  if (prompt.kind === 'protect-read') return ['kova.core.protectDocument', { mode: 'read', password, tabId }];
  if (prompt.kind === 'protect-write') return ['kova.core.protectDocument', { mode: 'write', password, tabId }];
  if (prompt.kind === 'unprotect') return ['kova.core.unprotectDocument', { password, tabId }];
  return ['kova.core.unlockDocument', { password, tabId }];
}

export function PasswordDialog() {
  const prompt = useAppStore((s) => s.passwordPrompt);
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const { busy, error, setError, run } = usePasswordCommand();
  const first = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setPassword('');
    setConfirmation('');
    setError('');
    first.current?.focus();
  }, [prompt, setError]);

  if (!prompt) return null;
  const confirms = prompt.kind === 'protect-read' || prompt.kind === 'protect-write';
  const close = () => useAppStore.getState().setPasswordPrompt(null);

  const submit = async () => {
    if (busy || !password) return;
    if (confirms && confirmation !== password) {
      setError('Passwords do not match');
      return;
    }
    const [id, args] = commandFor(prompt, password);
    if (await run(id, args)) {
      useAppStore.getState().setPasswordPrompt(null);
      return;
    }
    setPassword('');
    setConfirmation('');
    first.current?.focus();
  };

  const onKey = passwordFieldKeys(() => void submit(), close);

  return (
    <div className="kova-protect-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="kova-protect-dialog" role="dialog" aria-labelledby="kova-protect-title">
        <div id="kova-protect-title" className="kova-protect-title">
          <span className="kova-protect-icon" dangerouslySetInnerHTML={{ __html: lockIcon }} />
          {titles[prompt.kind]}
        </div>
        <input
          ref={first}
          type="password"
          className="kova-protect-field"
          placeholder="Password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          onKeyDown={onKey}
          autoFocus
        />
        {confirms ? (
          <input
            type="password"
            className="kova-protect-field"
            placeholder="Confirm password"
            value={confirmation}
            onChange={(e) => setConfirmation(e.target.value)}
            onKeyDown={onKey}
          />
        ) : null}
        <div className="kova-protect-error" role="alert">
          {error}
        </div>
        <div className="kova-protect-buttons">
          <button className="kova-btn" onClick={close}>
            Cancel
          </button>
          <button className="kova-btn kova-btn-primary" disabled={busy || !password} onClick={() => void submit()}>
            {busy ? 'Working…' : 'OK'}
          </button>
        </div>
      </div>
    </div>
  );
}
