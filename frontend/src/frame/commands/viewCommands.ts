// The view commands: theme, font size, reading width, showing the side bars,
// panel and status bar, and switching the activity view.

import { isMobile, mobilePageForView, useMobileUiStore } from '../../core/store/appStore';
import { type Command, viewRegistry } from '../../core/registries/registries';
import { argsOf, store } from './commandSupport';

const clampFont = (size: number) => Math.min(28, Math.max(12, size));

export function viewCommands(): Command[] {
  return [
    {
      id: 'kova.core.toggleTheme',
      title: 'View: Toggle Light/Dark Theme',
      access: 'write-meta',
      run() {
        store().setTheme(store().theme === 'dark' ? 'light' : 'dark');
      },
    },
    {
      id: 'kova.core.fontSizeIncrease',
      title: 'View: Increase Font Size',
      access: 'write-meta',
      run() {
        store().setFontSize(clampFont(store().fontSize + 2));
      },
    },
    {
      id: 'kova.core.fontSizeDecrease',
      title: 'View: Decrease Font Size',
      access: 'write-meta',
      run() {
        store().setFontSize(clampFont(store().fontSize - 2));
      },
    },
    {
      id: 'kova.core.fontSizeReset',
      title: 'View: Reset Font Size',
      access: 'write-meta',
      run() {
        store().setFontSize(16);
      },
    },
    {
      id: 'kova.core.toggleSidebar',
      title: 'View: Toggle Primary Side Bar',
      access: 'read',
      run: () => store().setSidebarVisible(!store().sidebarVisible),
    },
    {
      id: 'kova.core.toggleSecondarySidebar',
      title: 'View: Toggle Secondary Side Bar',
      access: 'read',
      run: () => store().setSecondarySidebarVisible(!store().secondarySidebarVisible),
    },
    {
      id: 'kova.core.togglePanel',
      title: 'View: Toggle Panel',
      access: 'read',
      run: () => store().setPanelVisible(!store().panelVisible),
    },
    {
      id: 'kova.core.toggleStatusBar',
      title: 'View: Toggle Status Bar',
      access: 'read',
      run: () => store().setStatusBarVisible(!store().statusBarVisible),
    },
    {
      id: 'kova.view.toggleReadingWidth',
      title: 'View: Toggle Reading Width (Comfortable / Full)',
      access: 'write-meta',
      params: '{width?}  ("comfortable" or "full")',
      run(args) {
        const width = argsOf(args).width;
        const next =
          width === 'comfortable' || width === 'full'
            ? width
            : store().readingWidth === 'full'
              ? 'comfortable'
              : 'full';
        store().setReadingWidth(next);
        return { readingWidth: next };
      },
    },
    {
      id: 'kova.core.showView',
      title: 'View: Show Activity View',
      access: 'read',
      params: '{view}',
      run(args) {
        const view = argsOf(args).view;
        const valid = [
          'explorer',
          ...viewRegistry
            .getItems()
            .map((v) => v.id)
            .filter((id) => id !== 'explorer'),
        ];
        if (typeof view !== 'string' || !valid.includes(view)) {
          throw new Error(`unknown view '${typeof view === 'string' ? view : ''}' — valid: ${valid.join(', ')}`);
        }
        const page = isMobile ? mobilePageForView(view) : null;
        if (page) {
          useMobileUiStore.getState().setMobilePage(page);
          return;
        }
        store().setActivityView(view);
        if (!store().sidebarVisible) store().setSidebarVisible(true);
      },
    },
  ];
}
