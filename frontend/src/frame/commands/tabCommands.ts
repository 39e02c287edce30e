// The tab commands: new, close (one, the others, to the right, all; each
// asks before dropping unsaved work) and moving between tabs.

import type { Tab } from '../../core/store/appStore';
import { confirmDiscardTab, confirmDiscardTabs } from '../../core/host/confirmDiscard';
import { type Command, commandRegistry } from '../../core/registries/registries';
import { argsOf, store, tabById } from './commandSupport';

async function closeAfterAgreement(tabs: Tab[]): Promise<void> {
  if (tabs.length === 0) return;
  if (!(await confirmDiscardTabs(tabs))) return;
  for (const tab of tabs) store().closeTab(tab.id);
}

function gotoTab(args: unknown): void {
  const { index, delta } = argsOf(args);
  const { tabs, activeTabId } = store();
  if (tabs.length === 0) return;
  let target: Tab | undefined;
  if (typeof delta === 'number') {
    const position = tabs.findIndex((t) => t.id === activeTabId);
    target = tabs[(((position + delta + tabs.length) % tabs.length) + tabs.length) % tabs.length];
  } else if (typeof index === 'number') {
    if (index >= 9) target = tabs[tabs.length - 1];
    else if (index >= 1) target = tabs[Math.min(index, tabs.length) - 1];
  }
  if (target) store().setActiveTab(target.id);
}

export function tabCommands(): Command[] {
  return [
    {
      id: 'kova.core.newTab',
      title: 'Tab: New',
      access: 'read',
      run() {
        store().addHomeTab();
      },
    },
    {
      id: 'kova.core.closeTab',
      title: 'Tab: Close',
      access: 'read',
      params: '{tabId?}',
      async run(args) {
        const tab = tabById(argsOf(args).tabId ?? store().activeTabId);
        if (!tab) return;
        if (await confirmDiscardTab(tab)) store().closeTab(tab.id);
      },
    },
    {
      id: 'kova.core.closeOtherTabs',
      title: 'Tab: Close Others',
      access: 'read',
      params: '{tabId?}',
      async run(args) {
        const keep = argsOf(args).tabId ?? store().activeTabId;
        await closeAfterAgreement(store().tabs.filter((t) => t.id !== keep));
      },
    },
    {
      id: 'kova.core.closeTabsToRight',
      title: 'Tab: Close to the Right',
      access: 'read',
      params: '{tabId?}',
      async run(args) {
        const { tabs } = store();
        const at = tabs.findIndex((t) => t.id === (argsOf(args).tabId ?? store().activeTabId));
        if (at < 0) return;
        await closeAfterAgreement(tabs.slice(at + 1));
      },
    },
    {
      id: 'kova.core.closeAllTabs',
      title: 'Tab: Close All',
      access: 'read',
      async run() {
        await closeAfterAgreement(store().tabs);
      },
    },
    {
      id: 'kova.core.gotoTab',
      title: 'Tab: Go To (1-based; 9 = last)',
      access: 'read',
      params: '{index?, delta?}',
      run: gotoTab,
    },
    {
      id: 'kova.core.nextTab',
      title: 'Tab: Next',
      access: 'read',
      run: () => commandRegistry.execute('kova.core.gotoTab', { delta: 1 }),
    },
    {
      id: 'kova.core.prevTab',
      title: 'Tab: Previous',
      access: 'read',
      run: () => commandRegistry.execute('kova.core.gotoTab', { delta: -1 }),
    },
  ];
}
