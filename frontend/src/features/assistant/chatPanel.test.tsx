import { afterEach, describe, expect, it, vi } from 'vitest';
import { chatTitle, mountChatPanel, type PanelServices, relativeAge } from './chatPanel';
import type { AssistantSession, ChatMessage } from './session';

function fakeSession(messages: ChatMessage[], over: Partial<Record<string, unknown>> = {}) {
  const listeners = new Set<() => void>();
  const session = {
    getMessages: () => messages,
    isBusy: () => false,
    getStatus: () => '',
    getConfig: () => ({ providerId: 'claude', assistantName: '  Ada ' }),
    getHistory: () => [],
    getCurrentId: () => 'c1',
    subscribe: (l: () => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    send: vi.fn(async () => {}),
    stop: vi.fn(),
    newChat: vi.fn(),
    fire: () => listeners.forEach((l) => l()),
    ...over,
  };
  return session as unknown as Omit<AssistantSession, 'send' | 'stop'> & {
    fire(): void;
    send: ReturnType<typeof vi.fn>;
    stop: ReturnType<typeof vi.fn>;
  };
}

const services = (over: Partial<PanelServices> = {}): PanelServices => ({
  execute: vi.fn(async () => undefined),
  getKey: async () => '',
  openLink: vi.fn(),
  confirm: async () => true,
  ...over,
});

const theme = { onThemeChange: () => ({ dispose() {} }) };

afterEach(() => document.body.replaceChildren());

function mount(session: ReturnType<typeof fakeSession>, s = services()) {
  const host = document.createElement('div');
  document.body.append(host);
  const clean = mountChatPanel(host, theme, session as unknown as AssistantSession, s);
  return { host, clean, s };
}

describe('the chat panel helpers', () => {
  it('titles the chat by its first user message, cut at 32 characters', () => {
    expect(chatTitle([{ id: 'm1', role: 'user', content: 'x'.repeat(40) }])).toBe(`${'x'.repeat(32)}…`);
    expect(chatTitle([{ id: 'm1', role: 'user', content: 'tool', tool: true }])).toBe('New Chat');
  });

  it.each([
    [30, 'now'],
    [90, '1m'],
    [7200, '2h'],
    [3 * 86400, '3d'],
  ])('%i seconds ago reads %s', (s, text) => {
    expect(relativeAge(1_000_000_000 - s * 1000, 1_000_000_000)).toBe(text);
  });
});

describe('mountChatPanel', () => {
  it('shows the key notice, the greeting with the name and the quick actions in an empty chat', async () => {
    const { host, s } = mount(fakeSession([]));
    await vi.waitFor(() =>
      expect(host.textContent).toContain('To start, add your Claude (Anthropic) API key in Settings.'),
    );
    expect(host.textContent).toContain('Ada — your knowledge management & analysis assistant.');
    expect((host.querySelector('textarea') as HTMLTextAreaElement).placeholder).toBe(
      'Ask Ada about your knowledge base…',
    );
    const pill = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Find Tensions')!;
    pill.click();
    expect(s.execute).toHaveBeenCalledWith('kova.ai.findTensions');
  });

  it('draws a table and the tool label of a reply, and hides tool messages', () => {
    const messages: ChatMessage[] = [
      { id: 'm1', role: 'user', content: 'compare' },
      { id: 'm2', role: 'user', content: 'Tool results:\n### x\nsecret', tool: true },
      {
        id: 'm3',
        role: 'assistant',
        content:
          '| A | B |\n|---|:--:|\n| 1 | **2** |\n\n```kova-action\n{"command":"kova.zeph.search","args":{}}\n```\n',
        sources: ['/n/a.md', '/n/b.md'],
      },
    ];
    const { host } = mount(fakeSession(messages));
    expect(host.querySelectorAll('th')).toHaveLength(2);
    expect(host.querySelector('td strong')?.textContent).toBe('2');
    expect(host.textContent).toContain('🔧 Calling tool: kova.zeph.search');
    expect(host.textContent).not.toContain('secret');
    expect(host.textContent).toContain('📎 Drew on 2 documents');
    expect(host.querySelector('.kova-ai-title')?.textContent).toBe('compare');
  });

  it('opens links through the opener instead of navigating', () => {
    const { host, s } = mount(
      fakeSession([{ id: 'm1', role: 'assistant', content: 'see [site](https://example.org)' }]),
    );
    host.querySelector('a')!.click();
    expect(s.openLink).toHaveBeenCalledWith('https://example.org');
  });

  it('sends on Enter, keeps Shift+Enter for a new line, and the button stops a running reply', () => {
    let busy = false;
    const session = fakeSession([], { isBusy: () => busy });
    const { host, clean } = mount(session);
    const input = host.querySelector('textarea')!;
    input.value = 'hello';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true }));
    expect(session.send).not.toHaveBeenCalled();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(session.send).toHaveBeenCalledWith('hello');
    expect(input.value).toBe('');
    busy = true;
    session.fire();
    const button = host.querySelector('[data-testid="kova-ai-send"]') as HTMLButtonElement;
    expect(button.textContent).toBe('■');
    expect(button.title).toBe('Stop generating');
    button.click();
    expect(session.stop).toHaveBeenCalled();
    clean();
    expect(host.children).toHaveLength(0);
  });

  it('lists past conversations in the history drop-down, opens, deletes and clears them', async () => {
    const history = [
      { id: 'c1', ts: Date.now() - 90_000, title: 'Current one', messages: [] },
      { id: 'c2', ts: Date.now() - 3 * 86_400_000, title: '', messages: [] },
    ];
    const loadConversation = vi.fn();
    const removeConversation = vi.fn(async () => {});
    const clearHistory = vi.fn(async () => {});
    const session = fakeSession([], { getHistory: () => history, loadConversation, removeConversation, clearHistory });
    const confirm = vi.fn(async () => true);
    const { host } = mount(session, services({ confirm }));
    const dropdown = host.querySelector('[data-testid="kova-ai-history"]') as HTMLElement;
    expect(dropdown.hidden).toBe(true);
    (host.querySelector('[title="Chat history"]') as HTMLButtonElement).click();
    expect(dropdown.hidden).toBe(false);
    const rows = [...dropdown.querySelectorAll('.kova-ai-history-row')];
    expect(rows.map((r) => r.textContent)).toEqual(['Current one1m×', 'Conversation3d×', 'Clear all history']);
    expect(rows[0].classList.contains('is-current')).toBe(true);
    (rows[1].querySelector('[title="Delete conversation"]') as HTMLElement).click();
    expect(removeConversation).toHaveBeenCalledWith('c2');
    expect(loadConversation).not.toHaveBeenCalled();
    (rows[1] as HTMLElement).click();
    expect(loadConversation).toHaveBeenCalledWith('c2');
    expect(dropdown.hidden).toBe(true);
    (host.querySelector('[title="Chat history"]') as HTMLButtonElement).click();
    (dropdown.querySelector('.kova-ai-history-clear') as HTMLElement).click();
    await vi.waitFor(() => expect(clearHistory).toHaveBeenCalled());
    expect(confirm).toHaveBeenCalledWith({
      title: 'Clear History',
      message: 'Delete all chat history? This cannot be undone.',
      confirmLabel: 'Clear',
      danger: true,
    });
  });
});
