// The cloud reading side: published documents in tabs of their own, the Discover view and
// its commands, the cloud home and author pages, and the reading aids of cloud documents.
// Everything but these registrations loads on first use.

import { lazy, Suspense } from 'react';
import { registerTabKind, type TabViewProps } from '../../core/registries/tabKinds';
import { menuRegistry } from '../../core/registries/registries';
import { lazyCommandModules, provideSeams, provideSeamViews } from '../../core/seams';
import { useAppStore } from '../../core/store/appStore';
import './cloudReading.css';

const CLOUD_PATH = 'kova-cloud://';

const docs = () => import('./cloudDocs');
const CloudHome = lazy(async () => ({ default: (await import('./CloudHomePage')).CloudHomePage }));
const AuthorPage = lazy(async () => ({ default: (await import('./AuthorGalaxyPage')).AuthorTabView }));
const Byline = lazy(async () => ({ default: (await import('./readingAids')).CloudDocByline }));
const ScrollKeeper = lazy(async () => ({ default: (await import('./readingAids')).CloudScrollKeeper }));

const activeIsCloudDoc = () => {
  const { tabs, activeTabId } = useAppStore.getState();
  const tab = tabs.find((t) => t.id === activeTabId);
  return tab?.kind === 'doc' && tab.path.startsWith(CLOUD_PATH);
};

// The aids load only once a cloud document is shown, so local reading costs nothing.
function onlyForCloudDocs(View: React.ComponentType) {
  return function CloudOnly() {
    const cloud = useAppStore((s) => {
      const tab = s.tabs.find((t) => t.id === s.activeTabId);
      return tab?.kind === 'doc' && tab.path.startsWith(CLOUD_PATH);
    });
    return cloud ? (
      <Suspense fallback={null}>
        <View />
      </Suspense>
    ) : null;
  };
}

function CloudTabView({ active }: TabViewProps) {
  return (
    <Suspense fallback={null}>
      <CloudHome active={active} />
    </Suspense>
  );
}

function AuthorTabView(props: TabViewProps) {
  return (
    <Suspense fallback={null}>
      <AuthorPage {...props} />
    </Suspense>
  );
}

export function installCloudReading(): void {
  provideSeams({
    openCloudDoc: async (slugOrUrl, title) => (await docs()).openCloudDoc(slugOrUrl, title),
    openCloudWikilink: async (path, target) => (await docs()).openCloudWikilink(path, target),
  });
  provideSeamViews({ CloudDocByline: onlyForCloudDocs(Byline), CloudScrollKeeper: onlyForCloudDocs(ScrollKeeper) });
  registerTabKind({ id: 'cloud', view: CloudTabView });
  registerTabKind({ id: 'author', view: AuthorTabView });
  lazyCommandModules.push(() => import('./discoverCommands'));
  menuRegistry.register('doc-read', [
    {
      id: 'kova.discover.saveToZeph',
      title: 'Save to Zeph',
      icon: 'save',
      command: 'kova.discover.saveToZeph',
      order: 40,
      when: activeIsCloudDoc,
    },
    {
      id: 'kova.discover.copyLink',
      title: 'Copy Kova Cloud Link',
      icon: 'link',
      command: 'kova.discover.copyLink',
      order: 45,
      when: activeIsCloudDoc,
    },
  ]);
}
