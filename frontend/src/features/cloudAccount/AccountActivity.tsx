// The signed-in account's activity sections: gravity, the gravity field with the label
// sharing switch, the library sync line with its decisions, and the uploaded documents.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { Check, Copy, Sparkles, Star, Trash2 } from 'lucide-react';
import { invokePlugin } from '../../core/channel/ipc';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { appConfirm } from '../../core/host/confirm';
import { zephStore } from '../library/zephIndex';
import { cloudApi, type CloudDoc } from './cloudApi';
import { cloudDocMap } from './cloudDocMap';
import { syncProgressText, syncRecordText } from './accountTexts';
import { gravityLabelsEnabled, maybeSyncGravityLabels, setGravityLabelsEnabled } from './gravityLabels';
import {
  applyGenerationReset,
  cloudLooksCorrupt,
  lastSync,
  mergeIntoNewGeneration,
  overwriteCloudWithLocal,
  syncNow,
  syncProgress,
  SYNC_RECORDED_EVENT,
} from './librarySync';

const discoverRefresh = () => window.dispatchEvent(new Event('kova-discover-refresh'));
const s = (n: number) => (n === 1 ? '' : 's');

export function StatusBadge({ status }: { status: string }) {
  const color = status === 'published' ? '#5a9a5a' : status === 'unlisted' ? 'var(--text-color)' : '#999';
  return (
    <span className="kova-cloud-badge" style={{ color }}>
      {status}
    </span>
  );
}

export function GravityCard() {
  const [data, setData] = useState<Awaited<ReturnType<typeof cloudApi.gravity>> | null>(null);
  useEffect(() => {
    let live = true;
    const load = () =>
      cloudApi.gravity().then(
        (r) => live && setData(r),
        () => live && setData(null),
      );
    void load();
    window.addEventListener('kova-discover-refresh', load);
    return () => {
      live = false;
      window.removeEventListener('kova-discover-refresh', load);
    };
  }, []);
  if (!data) return null;
  const n = Number(data.galaxy_charted_by ?? 0) || 0;
  const stars = (data.stars ?? []).filter((star) => star.charted_by > 0);
  if (n === 0 && stars.length === 0) return null;
  return (
    <div className="kova-cloud-section">
      <h3>
        <Star size={14} aria-hidden /> Gravity
      </h3>
      <div className="kova-cloud-muted">
        Your galaxy holds a place on {n} star chart{s(n)}.
      </div>
      {stars.map((star) => (
        <div key={star.slug} className="kova-cloud-row">
          <span>{star.title}</span>
          <span className="kova-cloud-muted">
            on {star.charted_by} chart{s(star.charted_by)}
          </span>
        </div>
      ))}
    </div>
  );
}

type Cluster = { id: string; label: string; tier: number; muted: boolean };

export function GravityFieldCard() {
  const [clusters, setClusters] = useState<Cluster[] | null>(null);
  const [seed, setSeed] = useState('');
  const [saved, setSaved] = useState(false);
  const [sharing, setSharing] = useState(gravityLabelsEnabled);
  useEffect(() => {
    let live = true;
    cloudApi.gravityField().then(
      (r) => live && setClusters(r.clusters ?? []),
      () => live && setClusters(null),
    );
    return () => {
      live = false;
    };
  }, []);
  if (!clusters) return null;
  const flip = (id: string) =>
    setClusters((list) => list?.map((c) => (c.id === id ? { ...c, muted: !c.muted } : c)) ?? null);
  return (
    <div className="kova-cloud-section">
      <h3>
        <Sparkles size={14} aria-hidden /> Gravity Field
      </h3>
      {clusters.length === 0 ? (
        <div className="kova-cloud-muted">Your gravity field is still forming — tags and charts feed it.</div>
      ) : (
        clusters.slice(0, 12).map((c) => (
          <div key={c.id} className="kova-cloud-row">
            <span className={c.muted ? 'kova-cloud-struck' : undefined}>
              {c.label || '(unlabeled)'} {'●'.repeat(Math.max(0, c.tier))}
            </span>
            <button
              type="button"
              className="kova-link"
              title={c.muted ? 'Resume using this for Nearby' : "Don't use this for Nearby"}
              onClick={() => {
                flip(c.id);
                cloudApi.gravityMute(c.id, !c.muted).catch(() => flip(c.id));
              }}
            >
              {c.muted ? 'Unmute' : 'Mute'}
            </button>
          </div>
        ))
      )}
      <div className="kova-cloud-row">
        <input
          className="kova-cloud-input"
          maxLength={200}
          placeholder="What is your galaxy about? (optional)"
          value={seed}
          onChange={(e) => setSeed(e.target.value)}
        />
        <button
          type="button"
          className="kova-btn"
          onClick={() =>
            cloudApi.gravitySeed(seed.trim()).then(
              () => {
                setSaved(true);
                setTimeout(() => setSaved(false), 2000);
              },
              () => {},
            )
          }
        >
          {saved ? 'Saved' : 'Seed'}
        </button>
      </div>
      <label className="kova-cloud-check">
        <input
          type="checkbox"
          checked={sharing}
          onChange={(e) => {
            setSharing(e.target.checked);
            setGravityLabelsEnabled(e.target.checked);
            if (e.target.checked) void maybeSyncGravityLabels(true);
          }}
        />
        Share Zeph tag & constellation names (aggregate counts only — never your notes)
      </label>
      <div className="kova-cloud-muted kova-cloud-small">
        On unless you switch it off: the names of your tags, categories and folders, each with a count, are sent to Kova
        Cloud about once a day while you are signed in.
      </div>
    </div>
  );
}

function useSyncProgress() {
  return useSyncExternalStore(syncProgress.subscribe, syncProgress.get);
}

const AGE_TICK_MS = 15_000;

export function SyncStatusRow() {
  const progress = useSyncProgress();
  const [record, setRecord] = useState(lastSync);
  const reread = () => setRecord(lastSync());
  useEffect(() => {
    window.addEventListener(SYNC_RECORDED_EVENT, reread);
    return () => window.removeEventListener(SYNC_RECORDED_EVENT, reread);
  }, []);
  // The line's age ("just now", "2m ago" …) moves on while the panel stays open.
  const [, setClock] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setClock((n) => n + 1), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  const running = progress.kind === 'running';
  const damaged = !running && cloudLooksCorrupt();

  async function removalsDialog(n: number): Promise<void> {
    const yes = await appConfirm({
      title: 'Library removals',
      message: `Another device removed ${n} document${s(n)} from your library. Remove ${n === 1 ? 'it' : 'them'} on this device too?`,
      detail:
        'Removed files go to this device’s Recycle Bin — you can restore them from there.\nKeeping them will sync them back to your other devices.',
      confirmLabel: 'Move to Recycle Bin',
      extra: {
        label: 'Keep mine',
        doneLabel: 'Keeping…',
        run: () => syncNow({ massDeleteDecision: 'keep' }).then(reread),
      },
    });
    if (yes) {
      await syncNow({ massDeleteDecision: 'apply' });
      reread();
    }
  }

  async function resetDialog(): Promise<void> {
    let count: number;
    try {
      count = zephStore.count();
    } catch {
      count = 0;
    }
    let merge = false;
    const upload = count > 0 ? ` (~${count} document${s(count)} will upload)` : '';
    const yes = await appConfirm({
      title: 'Library was reset',
      message:
        'Your library was reset on another device. To keep syncing, this device has to start from the new library.',
      detail: `Replace: this device’s documents go to its Recycle Bin first, then the new library downloads — nothing is permanently deleted.\nMerge: keep everything on this device and add it to the new library${upload}. Same-name clashes become "(conflicted copy)" files.`,
      confirmLabel: 'Move to Recycle Bin & sync fresh',
      cancelLabel: 'Not now',
      danger: true,
      extra: {
        label: 'Merge into the new library',
        doneLabel: 'Merging…',
        run: async () => {
          merge = true;
        },
      },
    });
    if (merge) await mergeIntoNewGeneration().catch(() => null);
    else if (yes) await applyGenerationReset().catch(() => null);
    reread();
  }

  async function replaceDialog(): Promise<void> {
    const yes = await appConfirm({
      title: 'Replace the cloud library',
      message:
        'Kova Cloud’s copy of your library is damaged — it can’t be read, so it can’t be merged with this device’s. Send this device’s library and replace it?',
      detail:
        'Anything that existed only in the cloud copy would be lost. It cannot be read at all right now, so there is no way to keep it.',
      confirmLabel: 'Replace cloud copy',
    });
    if (yes) {
      await overwriteCloudWithLocal();
      reread();
    }
  }

  const text = running
    ? syncProgressText(progress.phase, progress.loaded, progress.total)
    : damaged
      ? 'Cloud library is damaged — sync can’t merge it'
      : syncRecordText(record);
  let label = 'Sync now';
  let action = async () => {
    const outcome = await syncNow();
    reread();
    if (outcome.ok && outcome.docs?.warn === 'mass_delete_deferred')
      await removalsDialog(outcome.docs.deferredRemovals ?? 0);
  };
  if (running) label = 'Syncing…';
  else if (damaged) [label, action] = ['Replace cloud copy', replaceDialog];
  else if (record && !record.ok && record.label === 'generation_behind') [label, action] = ['Review…', resetDialog];
  else if (record?.warn === 'mass_delete_deferred')
    [label, action] = ['Review…', () => removalsDialog(record.deferred ?? 0)];
  return (
    <div className="kova-cloud-row">
      <span className="kova-cloud-muted">{text}</span>
      <button type="button" className="kova-btn" disabled={running} onClick={() => void action()}>
        {label}
      </button>
    </div>
  );
}

export function MyDocumentsList() {
  const [docs, setDocs] = useState<CloudDoc[] | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [version, setVersion] = useState(0);
  useEffect(() => {
    let live = true;
    cloudApi.listDocs().then(
      (r) => {
        if (!live) return;
        const list = r.docs ?? [];
        setDocs(list);
        cloudDocMap.reconcile(list.map(({ id, slug, status }) => ({ id, slug, status })));
      },
      () => live && setDocs([]),
    );
    return () => {
      live = false;
    };
  }, [version]);
  const reload = () => setVersion((v) => v + 1);
  async function run(doc: CloudDoc, action: () => Promise<unknown>): Promise<void> {
    setBusyId(doc.id);
    try {
      await action();
      discoverRefresh();
      reload();
    } catch {
      // the list stays as it was
    } finally {
      setBusyId(null);
    }
  }
  if (docs === null) return <div className="kova-cloud-muted">Loading documents…</div>;
  if (docs.length === 0) return <div className="kova-cloud-muted">No documents uploaded yet.</div>;
  return (
    <div className="kova-cloud-section">
      <h3>My documents</h3>
      <div className="kova-cloud-docs">
        {docs.map((doc) => {
          const title = doc.title || 'Untitled';
          const busy = busyId === doc.id;
          return (
            <div key={doc.id} className="kova-cloud-row">
              <div>
                <div>{title}</div>
                <StatusBadge status={doc.status} />
              </div>
              <div className="kova-cloud-row">
                {doc.status !== 'private' && (
                  <button
                    type="button"
                    className="kova-link"
                    title="Copy link"
                    disabled={busy}
                    onClick={() => {
                      void invokePlugin('clipboard-manager', 'write_text', {
                        text: `${CLOUD_BASE}/p/${doc.slug}`,
                      }).catch(() => {});
                      setCopiedId(doc.id);
                      setTimeout(() => setCopiedId(null), 1500);
                    }}
                  >
                    {copiedId === doc.id ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
                  </button>
                )}
                {doc.status === 'published' ? (
                  <button
                    type="button"
                    className="kova-btn"
                    disabled={busy}
                    onClick={() => void run(doc, () => cloudApi.unpublish(doc.id))}
                  >
                    Unpublish
                  </button>
                ) : (
                  <button
                    type="button"
                    className="kova-btn"
                    disabled={busy}
                    onClick={async () => {
                      const yes = await appConfirm({
                        title: 'Publish to Kova Cloud?',
                        message:
                          'By publishing you attest this is your original work or you hold the necessary rights.',
                        confirmLabel: 'Publish',
                      });
                      if (yes) await run(doc, () => cloudApi.publish(doc.id));
                    }}
                  >
                    Publish
                  </button>
                )}
                <button
                  type="button"
                  className="kova-link"
                  title="Delete from cloud"
                  aria-label="Delete from cloud"
                  disabled={busy}
                  onClick={async () => {
                    const yes = await appConfirm({
                      title: 'Delete from cloud?',
                      message: `"${title}" will be removed from Kova Cloud${doc.status === 'published' ? ' and unpublished' : ''}. Existing links will stop working. Your local file is not affected.`,
                      confirmLabel: 'Delete',
                    });
                    if (yes) await run(doc, () => cloudApi.deleteDoc(doc.id));
                  }}
                >
                  <Trash2 size={14} aria-hidden />
                </button>
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
