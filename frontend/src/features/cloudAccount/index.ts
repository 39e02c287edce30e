// The cloud account: sign-in, the REST client, the cloud commands, document and library sync,
// and the account page. The sign-in library loads with the first module that needs it.

import { createElement, lazy, Suspense } from 'react';
import { lazyCommandModules, provideSeams, provideSeamViews } from '../../core/seams';
import { notifications } from '../../core/host/hostServices';
import { cloudDocMap, syncSavedDocToCloud } from './cloudDocMap';
import { deviceId } from './cloudDevice';

const LazyPanel = lazy(async () => ({ default: (await import('./CloudAccountPanel')).CloudAccountPanel }));
const CloudAccountPage = () => createElement(Suspense, { fallback: null }, createElement(LazyPanel));

/** The deep link of an outside sign-in: completed, or refused when this installation never started it. */
async function completeCloudSignIn(link: string): Promise<boolean> {
  const { completeSignInCallback } = await import('./cloudAuth');
  const result = await completeSignInCallback(link);
  if (result.error) {
    void notifications.notify({ title: 'Kova Cloud', body: `Sign-in failed: ${result.error}` });
    return false;
  }
  window.dispatchEvent(new Event('kova-cloud-auth-changed'));
  void notifications.notify({ title: 'Kova Cloud', body: 'Signed in.' });
  return true;
}

export function installCloudAccount(): void {
  provideSeams({
    cloudDocMap: {
      get version() {
        return cloudDocMap.version;
      },
      get: (path) => cloudDocMap.get(path) ?? undefined,
      subscribe: (listener) => cloudDocMap.subscribe(listener),
    },
    syncSavedDocToCloud: (path, text) => syncSavedDocToCloud(path, text),
    completeCloudSignIn,
    // Cloud reading asks for these; the sign-in client loads with the first request.
    cloudAccessToken: async () => (await import('./cloudAuth')).getAccessToken(),
    cloudMyProfile: async () => (await import('./profile')).getProfile(),
    cloudUserId: async () => (await (await import('./cloudAuth')).getSession())?.user.id ?? null,
    awaitCloudSyncIdle: async () => (await import('./librarySync')).awaitSyncIdle(),
    resetCloudAfterLocalReset: async () => (await import('./librarySync')).resetCloudAfterLocalReset(),
    syncGravityLabels: async () => (await import('./gravityLabels')).maybeSyncGravityLabels(),
    cloudDeviceId: deviceId,
    publishedDocPaths: () => cloudDocMap.publishedPaths(),
  });
  provideSeamViews({ CloudAccountPage });
  lazyCommandModules.push(async () => {
    const { registerCloudCommands } = await import('./cloudCommands');
    return { register: registerCloudCommands };
  });
}
