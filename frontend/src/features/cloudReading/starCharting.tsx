// Star charting: following an author ("galaxy") or a single document ("star"). Every change
// that went through sends "kova-discover-refresh", on which the lists and buttons reload.

import { useCallback, useEffect, useState } from 'react';
import { Star } from 'lucide-react';
import { cloudAccessToken, cloudMyProfile } from '../../core/seams';
import { CLOUD_BASE } from '../../core/host/cloudConfig';
import { commandRegistry } from '../../core/registries/registries';
import { shellFetch } from '../../core/channel/shellFetch';
import { cloudApi } from './cloudApi';

export const REFRESH_EVENT = 'kova-discover-refresh';
export const sendDiscoverRefresh = () => window.dispatchEvent(new Event(REFRESH_EVENT));

const openCloudSettings = () => commandRegistry.execute('kova.core.openSettings', { page: 'cloud' }).catch(() => {});

/** Charts or uncharts one document: its new state, or "guard" when signed out or without a profile. */
export async function toggleStarChart(slug: string): Promise<boolean | 'guard'> {
  const token = await cloudAccessToken().catch(() => null);
  const profile = token ? await cloudMyProfile().catch(() => null) : null;
  if (!token || !profile) {
    void openCloudSettings();
    return 'guard';
  }
  const charted = await cloudApi.starCharted(slug).then(
    (r) => r.charted === true,
    () => false,
  );
  const reply = charted ? await cloudApi.unchartStar(slug) : await cloudApi.chartStar(slug);
  sendDiscoverRefresh();
  return reply.charted;
}

const authorChartUrl = (handle: string) => `${CLOUD_BASE}/api/authors/${encodeURIComponent(handle)}/chart`;
const bearer = (token: string | null): Record<string, string> => (token ? { Authorization: `Bearer ${token}` } : {});

interface AuthorChartState {
  loaded: boolean;
  signedIn: boolean;
  hasProfile: boolean;
  charted: boolean;
  busy: boolean;
}

const HIDDEN: AuthorChartState = { loaded: false, signedIn: false, hasProfile: false, charted: false, busy: false };

export function authorChartTooltip(s: AuthorChartState): string {
  if (!s.signedIn) return 'Sign in (Settings → Cloud) to chart this galaxy';
  if (!s.hasProfile) return 'Create your galaxy (Settings → Cloud) first';
  return s.charted ? 'Remove this galaxy from your star chart' : 'Add this galaxy to your star chart';
}

/** The "Chart" / "Charted" toggle of an author; hidden until its state has been read. */
export function AuthorChartButton({ handle }: { handle: string }) {
  const [state, setState] = useState<AuthorChartState>(HIDDEN);

  const load = useCallback(async () => {
    try {
      const token = await cloudAccessToken();
      const [reply, profile] = await Promise.all([
        shellFetch(authorChartUrl(handle), { headers: bearer(token) }),
        token ? cloudMyProfile() : Promise.resolve(null),
      ]);
      if (!reply.ok) {
        reply.discard();
        return;
      }
      const body = (await reply.json()) as { charted?: unknown } | null;
      setState((s) => ({
        ...s,
        loaded: true,
        signedIn: Boolean(token),
        hasProfile: Boolean(profile),
        charted: body?.charted === true,
      }));
    } catch {
      // the button stays as it was
    }
  }, [handle]);

  useEffect(() => {
    setState(HIDDEN);
    void load();
    const onRefresh = () => void load();
    window.addEventListener(REFRESH_EVENT, onRefresh);
    return () => window.removeEventListener(REFRESH_EVENT, onRefresh);
  }, [load]);

  if (!state.loaded) return null;

  const click = async () => {
    if (state.busy) return;
    if (!state.signedIn || !state.hasProfile) {
      void openCloudSettings();
      return;
    }
    const before = state.charted;
    const next = !before;
    setState((s) => ({ ...s, busy: true, charted: next }));
    let ok = false;
    try {
      const token = await cloudAccessToken();
      const reply = await shellFetch(authorChartUrl(handle), {
        method: next ? 'POST' : 'DELETE',
        headers: bearer(token),
      });
      reply.discard();
      ok = reply.ok;
    } catch {
      ok = false;
    }
    setState((s) => ({ ...s, busy: false, charted: ok ? next : before }));
    if (ok) sendDiscoverRefresh();
  };

  return (
    <button
      type="button"
      className="kova-cloud-chart-btn"
      disabled={state.busy}
      title={authorChartTooltip(state)}
      style={{ opacity: state.charted ? 0.9 : undefined }}
      data-charted={state.charted}
      onClick={() => void click()}
    >
      <Star size={13} fill={state.charted ? 'currentColor' : 'none'} aria-hidden />
      {state.charted ? 'Charted' : 'Chart'}
    </button>
  );
}
