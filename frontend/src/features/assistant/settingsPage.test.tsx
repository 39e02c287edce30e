import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import type { AssistantSession } from './session';
import { clampMaxTokens, mountAssistantSettings } from './settingsPage';
import { DEFAULT_CONFIG } from './providers';

function setup(providerId = 'claude', search = 'auto') {
  const secrets = new Map<string, string>();
  installFakeShell(({ cmd, args }) => {
    if (cmd === 'cloud_secret_get') return secrets.get(String(args.account)) ?? null;
    if (cmd === 'cloud_secret_set') secrets.set(String(args.account), String(args.value));
    return null;
  });
  const saved: Record<string, unknown> = {};
  const ctx = {
    settings: {
      get: async <T,>(key: string, fallback: T) => (key === 'searchProviderId' ? (search as T) : fallback),
      set: async (key: string, value: unknown) => {
        saved[key] = value;
      },
    },
  };
  const setConfig = vi.fn();
  const session = {
    getConfig: () => ({ ...DEFAULT_CONFIG, providerId }),
    setConfig,
    setSearchMode: vi.fn(),
  } as unknown as AssistantSession;
  const host = document.createElement('div');
  document.body.append(host);
  mountAssistantSettings(host, ctx, session);
  const field = (label: string) =>
    [...host.querySelectorAll('.kova-ai-field')].find(
      (f) => f.querySelector('.kova-ai-label')?.textContent === label,
    ) as HTMLElement;
  return { host, saved, secrets, setConfig, field };
}

afterEach(() => document.body.replaceChildren());

const change = (el: HTMLInputElement | HTMLSelectElement, value: string) => {
  el.value = value;
  el.dispatchEvent(new Event('change'));
};

describe('the assistant settings page', () => {
  it.each([
    ['100', 256],
    ['100000', 65536],
    ['', 8192],
    ['0', 8192],
    ['4096', 4096],
  ])('max output tokens %j saves %i', (typed, saved) => {
    expect(clampMaxTokens(typed)).toBe(saved);
  });

  it('offers the providers that are not advanced and hides the web search for a cloud provider', async () => {
    const { host, field } = setup('claude', 'tavily');
    const options = [...host.querySelectorAll('[data-testid="kova-ai-provider"] option')].map((o) => o.textContent);
    expect(options).not.toContain('Ollama (local)');
    expect(options).toContain('Custom endpoint (OpenAI-compatible)');
    await vi.waitFor(() => expect(field('Web search').hidden).toBe(true));
    expect(field('Search API Key (stored in the system keychain)').hidden).toBe(true);
    expect(field('Endpoint Base URL').hidden).toBe(true);
  });

  it('shows the endpoint and the Tavily key field, but no API key, for the custom endpoint', async () => {
    const { field } = setup('openai-compat', 'tavily');
    expect(field('Endpoint Base URL').hidden).toBe(false);
    expect(field('API Key (stored in the system keychain, never in plain text)').hidden).toBe(true);
    await vi.waitFor(() => expect(field('Search API Key (stored in the system keychain)').hidden).toBe(false));
    expect(
      (field('Search API Key (stored in the system keychain)').querySelector('input') as HTMLInputElement).placeholder,
    ).toMatch(/^tvly-/);
  });

  it('saves a key in the keychain and warns when it lacks the vendor prefix', async () => {
    const { field, secrets } = setup('claude');
    const box = field('API Key (stored in the system keychain, never in plain text)');
    (box.querySelector('input') as HTMLInputElement).value = ' abc ';
    [...box.querySelectorAll('button')].find((b) => b.textContent === 'Save Key')!.click();
    await vi.waitFor(() => expect(secrets.get('kova-ai/claude')).toBe('abc'));
    await vi.waitFor(() =>
      expect(box.querySelector('.kova-ai-status')!.textContent).toBe("Doesn't look like a sk-ant-… key — saved anyway"),
    );
  });

  it('saves each change as its own setting', () => {
    const { field, saved, setConfig } = setup('claude');
    change(field('Max Output Tokens').querySelector('input')!, '100');
    change(field('Assistant name').querySelector('input')!, '  Ada  ');
    expect(saved).toMatchObject({ maxTokens: 256, assistantName: 'Ada' });
    expect(setConfig).toHaveBeenCalledWith({ maxTokens: 256 });
  });
});
