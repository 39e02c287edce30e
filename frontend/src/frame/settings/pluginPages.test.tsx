import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { pluginHost } from '../../core/plugins/pluginHost';
import type { CommunityPluginEntry } from '../../core/plugins/localPluginTypes';
import { provideSeams } from '../../core/seams';
import { CommunityPluginsSection, PluginsManagePage } from './pluginPages';

const entry = (id: string, version: string): CommunityPluginEntry => ({
  id,
  name: `Plugin ${id}`,
  version,
  download: { manifest: 'https://x.test/m', main: 'https://x.test/j' },
});

describe('the plugins Manage page', () => {
  it('reloads on request and shows one card per load error', async () => {
    let finish: () => void = () => {};
    const reload = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const errors = [
      { id: 'bad', stage: 'manifest' as const, message: 'manifest: oops', detail: 'Plugin ...\nFix: ...' },
    ];
    provideSeams({
      reloadLocalPlugins: reload,
      localPlugins: { subscribe: () => () => {}, getErrors: () => errors, getLoadedIds: () => [] },
    });
    render(<PluginsManagePage openPage={() => {}} pages={new Set()} />);
    expect(document.querySelector('[data-plugin-error="bad"]')?.textContent).toContain('manifest: oops');
    fireEvent.click(screen.getByText('Reload'));
    expect(screen.getByText('Reloading…')).toBeTruthy();
    await act(async () => finish());
    expect(screen.getByText('Reload')).toBeTruthy();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('compares community versions as numbers and offers installs and updates', async () => {
    pluginHost.register({ id: 'ten', name: 'Ten', version: '1.10.0', source: 'local', activate() {} });
    pluginHost.register({ id: 'bare', name: 'Bare', source: 'local', activate() {} });
    pluginHost.register({ id: 'old', name: 'Old', version: '1.2.1', source: 'local', activate() {} });
    provideSeams({
      fetchCommunityIndex: async () => [
        entry('ten', '1.2.0'),
        entry('bare', '0.1.0'),
        entry('old', '1.2'),
        entry('new', '1.0.0'),
      ],
    });
    render(<CommunityPluginsSection />);
    await act(async () => fireEvent.click(screen.getByText('Browse')));
    const action = (id: string) =>
      document.querySelector(`[data-community-plugin="${id}"] .kova-settings-control`)?.textContent;
    expect(action('ten')).toBe('Installed');
    expect(action('bare')).toBe('Update to v0.1.0');
    expect(action('old')).toBe('Installed');
    expect(action('new')).toBe('Install');
  });

  it('shows an index failure in the red block and lets Browse try again', async () => {
    provideSeams({ fetchCommunityIndex: async () => Promise.reject(new Error('404 Not Found — https://x.test/i')) });
    render(<CommunityPluginsSection />);
    await act(async () => fireEvent.click(screen.getByText('Browse')));
    expect(document.querySelector('.kova-plugin-error-detail.is-error')?.textContent).toBe(
      '404 Not Found — https://x.test/i',
    );
    expect(screen.getByText('Browse')).toBeTruthy();
  });
});
