// The access list of one unlisted cloud document: who besides the owner may open its link.
// Mounted once, on its first opening, in a layer of its own above the settings dialog.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { createRoot } from 'react-dom/client';
import { UserPlus, X } from 'lucide-react';
import { cloudApi, isCloudError } from './cloudApi';
import './cloudAccount.css';

export interface AccessRequest {
  docId: string;
  title: string;
}

// Each opening is a request of its own, for the same document too: the panel starts over.
interface OpenRequest extends AccessRequest {
  serial: number;
}

interface AccessEntry {
  handle: string;
  display_name: string | null;
}

let open: OpenRequest | null = null;
let openings = 0;
const listeners = new Set<() => void>();
const changed = () => listeners.forEach((l) => l());

export const accessModalController = {
  get: (): AccessRequest | null => open,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  close(): void {
    open = null;
    changed();
  },
};

// Views of the dialog on the page; the first opening mounts one when none is.
let mountedViews = 0;

export function openAccessModal(docId: string, title: string): void {
  open = { docId, title, serial: ++openings };
  if (mountedViews === 0 && typeof document !== 'undefined') {
    mountedViews += 1;
    const host = document.createElement('div');
    document.body.appendChild(host);
    createRoot(host).render(<AccessListDialog />);
  }
  changed();
}

/** The typed handle as sent: trimmed, one leading "@" removed, lower-cased. */
export const handleFromInput = (input: string) => input.trim().replace(/^@/, '').toLowerCase();

export function AccessListDialog() {
  const request = useSyncExternalStore(accessModalController.subscribe, () => open);
  useEffect(() => {
    mountedViews += 1;
    return () => {
      mountedViews -= 1;
    };
  }, []);
  return request ? <AccessPanel key={request.serial} request={request} /> : null;
}

function AccessPanel({ request }: { request: AccessRequest }) {
  const [list, setList] = useState<AccessEntry[] | null>(null);
  const [input, setInput] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const pressedOnLayer = useRef(false);

  useEffect(() => {
    let live = true;
    cloudApi.listAccess(request.docId).then(
      (reply) => live && setList(reply.items ?? []),
      (err: unknown) => {
        if (!live) return;
        setList([]);
        setError(
          isCloudError(err) && err.status === 401 ? 'Sign in first (Settings → Cloud).' : "Can't load the access list.",
        );
      },
    );
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      accessModalController.close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      live = false;
      window.removeEventListener('keydown', onKey, true);
    };
  }, [request.docId]);

  async function add(): Promise<void> {
    if (busy) return;
    const handle = handleFromInput(input);
    if (!handle) return;
    setBusy(true);
    setError(null);
    try {
      await cloudApi.grantAccess(request.docId, handle);
      setList((await cloudApi.listAccess(request.docId)).items ?? []);
      setInput('');
      inputRef.current?.focus();
    } catch (err) {
      setError(
        isCloudError(err) && err.status === 404 ? `No account with handle @${handle}.` : "Couldn't add — try again.",
      );
    } finally {
      setBusy(false);
    }
  }

  async function remove(handle: string): Promise<void> {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await cloudApi.revokeAccess(request.docId, handle);
      setList((rows) => (rows ?? []).filter((r) => r.handle !== handle));
    } catch {
      setError("Couldn't remove — try again.");
    } finally {
      setBusy(false);
    }
  }

  return (
    <div
      className="kova-cloud-access-layer"
      onMouseDown={(e) => {
        pressedOnLayer.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && pressedOnLayer.current) accessModalController.close();
      }}
    >
      <div className="kova-modal-card kova-cloud-access" role="dialog" aria-label="Manage access">
        <h3>Manage access</h3>
        <div className="kova-cloud-ellipsis kova-cloud-muted">{request.title}</div>
        <p className="kova-cloud-muted">
          Only people on this list (and you) can open the unlisted link. They need a Kova Cloud account.
        </p>
        <div className="kova-cloud-row">
          <input
            ref={inputRef}
            className="kova-cloud-input"
            placeholder="@handle"
            spellCheck={false}
            value={input}
            onChange={(e) => {
              setInput(e.target.value);
              setError(null);
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                void add();
              }
            }}
          />
          <button type="button" className="kova-btn" disabled={busy || !input.trim()} onClick={() => void add()}>
            <UserPlus size={14} aria-hidden /> Add
          </button>
        </div>
        {error && <div className="kova-cloud-error">{error}</div>}
        <div className="kova-cloud-access-list">
          {list === null ? (
            <div className="kova-cloud-muted">Loading…</div>
          ) : list.length === 0 ? (
            !error && <div className="kova-cloud-muted">No one yet — only you can open this document.</div>
          ) : (
            list.map((entry) => (
              <div key={entry.handle} className="kova-cloud-row kova-cloud-access-row">
                <span>
                  {entry.display_name || `@${entry.handle}`}
                  {entry.display_name && <span className="kova-cloud-faint"> @{entry.handle}</span>}
                </span>
                <button
                  type="button"
                  className="kova-link"
                  title={`Remove @${entry.handle}`}
                  aria-label={`Remove @${entry.handle}`}
                  onClick={() => void remove(entry.handle)}
                >
                  <X size={14} aria-hidden />
                </button>
              </div>
            ))
          )}
        </div>
        <div className="kova-cloud-actions">
          <button type="button" className="kova-btn" onClick={() => accessModalController.close()}>
            Done
          </button>
        </div>
      </div>
    </div>
  );
}
