// The assistant's settings page: provider, model, endpoint, keys in the credential store,
// the ChatGPT sign-in, the connection test, output limit, name, write confirmation and the
// web-search fallback.

import { el, show } from './dom';
import { keyPlaceholder, keyShapeHint, testProviderConnection } from './connection';
import {
  deleteProviderKey,
  getProviderKey,
  loadChatGptTokens,
  setProviderKey,
  signInChatGpt,
  signOutChatGpt,
} from './keys';
import {
  type AssistantConfig,
  assistantProviders,
  findProvider,
  saveAssistantConfig,
  type SettingsAccess,
} from './providers';
import type { AssistantSession } from './session';
import { searchProviders } from './webSearch';

export const clampMaxTokens = (value: string) => {
  const n = Number(value);
  if (!Number.isFinite(n) || n === 0 || value.trim() === '') return 8192;
  return Math.min(65536, Math.max(256, Math.round(n)));
};

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function mountAssistantSettings(
  element: HTMLElement,
  ctx: { settings: SettingsAccess },
  session: AssistantSession,
): () => void {
  const config = session.getConfig();
  let disposed = false;
  const change = (partial: Partial<AssistantConfig>) => {
    session.setConfig(partial);
    void saveAssistantConfig(ctx, partial);
  };
  const field = (label: string, control: HTMLElement, ...more: HTMLElement[]) =>
    el(
      'div',
      { className: 'kova-ai-field' },
      el('label', { className: 'kova-ai-label', text: label }),
      control,
      ...more,
    );

  /** A password field with Save Key and Clear for the credential-store entry that `name` gives. */
  const keyBox = (label: string, name: () => string | null) => {
    const input = el('input', { type: 'password', autocomplete: 'off' });
    const status = el('div', { className: 'kova-ai-status' });
    const save = el('button', { type: 'button', text: 'Save Key' });
    const clear = el('button', { type: 'button', text: 'Clear' });
    save.addEventListener('click', () => {
      const key = input.value.trim();
      const n = name();
      if (!key || !n) return;
      setProviderKey(n, key)
        .then(() => {
          input.value = '';
          status.textContent = keyShapeHint(n, key) ?? '✓ Saved';
        })
        .catch(() => {});
    });
    clear.addEventListener('click', () => {
      const n = name();
      if (!n) return;
      deleteProviderKey(n)
        .then(() => {
          status.textContent = 'Cleared';
        })
        .catch(() => {});
    });
    const refresh = async () => {
      const n = name();
      if (!n) return;
      const key = await getProviderKey(n);
      if (!disposed) status.textContent = key ? '✓ Key set' : 'No key set';
    };
    return { row: field(label, el('div', { className: 'kova-ai-row' }, input, save, clear), status), input, refresh };
  };

  const provider = el('select', { 'data-testid': 'kova-ai-provider' });
  for (const p of assistantProviders.filter((p) => !p.advanced))
    provider.append(el('option', { value: p.id, text: p.label }));
  const current = findProvider(config.providerId);
  if (current?.advanced)
    provider.append(el('option', { value: current.id, text: current.label, hidden: true, disabled: true }));
  provider.value = config.providerId;

  const model = el('input', {
    type: 'text',
    list: 'kova-ai-model-suggestions',
    autocomplete: 'off',
    value: config.model,
  });
  const suggestions = el('datalist', { id: 'kova-ai-model-suggestions' });
  const baseUrl = el('input', {
    type: 'text',
    placeholder: 'http://localhost:8000',
    value: config.baseUrl,
    'data-testid': 'kova-ai-base-url',
  });
  const baseRow = field('Endpoint Base URL', baseUrl);

  const apiKey = keyBox('API Key (stored in the system keychain, never in plain text)', () => chosen().id);
  apiKey.input.dataset.testid = 'kova-ai-key';
  const keyRow = apiKey.row;

  const signIn = el('button', { type: 'button', text: 'Sign in with ChatGPT' });
  const signOut = el('button', { type: 'button', text: 'Sign out' });
  const accountStatus = el('div', { className: 'kova-ai-status' });
  const accountRow = field('ChatGPT account', el('div', { className: 'kova-ai-row' }, signIn, signOut), accountStatus);

  const test = el('button', { type: 'button', text: 'Test connection' });
  const testResult = el('span', { className: 'kova-ai-status', 'data-testid': 'kova-ai-test-result' });
  const testRow = el('div', { className: 'kova-ai-row' }, test, testResult);

  const maxTokens = el('input', { type: 'number', min: 256, max: 65536, placeholder: '8192', value: config.maxTokens });
  const name = el('input', { type: 'text', maxlength: 40, placeholder: 'KOVA AI', value: config.assistantName });
  const allow = el('input', { type: 'checkbox', className: 'kova-ai-check' });
  allow.checked = config.alwaysAllowWrites;

  const search = el('select');
  search.append(el('option', { value: 'auto', text: 'Automatic (use the model’s own search when available)' }));
  for (const s of searchProviders) search.append(el('option', { value: s.id, text: s.label }));
  search.append(el('option', { value: 'off', text: 'Off' }));
  const searchNote = el('div', { className: 'kova-ai-status' });
  const searchRow = field('Web search', search, searchNote);
  const searchKeyBox = keyBox('Search API Key (stored in the system keychain)', () => {
    const s = searchChoice();
    return s ? `search-${s.id}` : null;
  });
  const searchKeyRow = searchKeyBox.row;

  const page = el(
    'div',
    { className: 'kova-ai-settings', 'data-testid': 'kova-ai-settings' },
    field('Provider', provider),
    field('Model', model, suggestions),
    baseRow,
    keyRow,
    accountRow,
    testRow,
    field('Max Output Tokens', maxTokens),
    field('Assistant name', name),
    field(
      'Always allow write actions',
      el(
        'label',
        { className: 'kova-ai-row' },
        allow,
        el('span', {
          text: 'Skip the confirmation dialog for write actions (creating, editing and saving documents). Reads never ask. Turn this on if the per-action prompts get in the way of authoring.',
        }),
      ),
    ),
    searchRow,
    searchKeyRow,
  );
  element.append(page);

  const chosen = () => findProvider(provider.value) ?? assistantProviders[0];
  const takesKey = () => chosen().needsKey;

  async function refreshAccount() {
    const tokens = await loadChatGptTokens();
    if (disposed) return;
    signIn.textContent = tokens ? 'Reconnect' : 'Sign in with ChatGPT';
    show(signOut, Boolean(tokens));
    accountStatus.textContent = tokens
      ? `✓ Signed in${tokens.plan ? ` — ChatGPT ${tokens.plan}` : ''}`
      : 'Use your own ChatGPT subscription — no API key needed.';
  }
  function refreshProvider() {
    const p = chosen();
    model.placeholder = p.defaultModel;
    suggestions.replaceChildren(...(p.models ?? []).map((m) => el('option', { value: m })));
    show(baseRow, p.id === 'openai-compat');
    show(keyRow, takesKey());
    apiKey.input.placeholder = keyPlaceholder(p.id);
    show(accountRow, Boolean(p.oauth));
    show(testRow, !p.oauth);
    testResult.textContent = '';
    if (takesKey()) void apiKey.refresh();
    if (p.oauth) void refreshAccount();
  }
  const searchChoice = () => searchProviders.find((s) => s.id === search.value);
  async function refreshSearch() {
    const p = chosen();
    show(searchRow, Boolean(p.localModel));
    const s = searchChoice();
    show(searchKeyRow, Boolean(p.localModel && s));
    searchKeyBox.input.placeholder = s?.keyHint ?? '';
    searchNote.textContent =
      search.value === 'auto'
        ? p.nativeSearch
          ? `${p.label} searches the web itself — no separate search key needed.`
          : 'This provider has no built-in search. Pick Tavily or Brave to enable it.'
        : '';
    if (s) await searchKeyBox.refresh();
  }

  provider.addEventListener('change', () => {
    change({ providerId: provider.value });
    refreshProvider();
    void refreshSearch();
  });
  model.addEventListener('change', () => change({ model: model.value.trim() }));
  baseUrl.addEventListener('change', () => change({ baseUrl: baseUrl.value.trim() }));
  maxTokens.addEventListener('change', () => {
    const value = clampMaxTokens(maxTokens.value);
    maxTokens.value = String(value);
    change({ maxTokens: value });
  });
  name.addEventListener('change', () => {
    name.value = name.value.trim();
    change({ assistantName: name.value });
  });
  allow.addEventListener('change', () => change({ alwaysAllowWrites: allow.checked }));
  search.addEventListener('change', () => {
    void ctx.settings.set('searchProviderId', search.value);
    session.setSearchMode(search.value);
    void refreshSearch();
  });

  signIn.addEventListener('click', () => {
    accountStatus.textContent = 'Opening your browser to sign in…';
    signIn.disabled = true;
    signInChatGpt()
      .then(() => refreshAccount())
      .catch((err: unknown) => {
        accountStatus.textContent = `✗ ${errorText(err)}`;
      })
      .finally(() => {
        signIn.disabled = false;
      });
  });
  signOut.addEventListener('click', () => {
    signOutChatGpt()
      .then(() => refreshAccount())
      .catch(() => {});
  });
  test.addEventListener('click', () => {
    testResult.textContent = 'Testing…';
    void (async () => {
      const p = chosen();
      const key = apiKey.input.value.trim() || (takesKey() ? await getProviderKey(p.id) : '');
      if (p.needsKey && !key) {
        testResult.textContent = 'No key to test — enter or save one first';
        return;
      }
      const result = await testProviderConnection(p.id, key, baseUrl.value);
      if (!disposed) testResult.textContent = result.detail;
    })();
  });
  refreshProvider();
  show(searchRow, false);
  show(searchKeyRow, false);
  void ctx.settings.get<string>('searchProviderId', 'auto').then((mode) => {
    if (disposed) return;
    search.value = mode || 'auto';
    void refreshSearch();
  });

  return () => {
    disposed = true;
    page.remove();
  };
}
