// The chat panel of the assistant's side bar view: header with history, the messages,
// the empty state with quick actions, and the input row.

import { createElement, RotateCcwClock, SquarePen } from 'lucide';
import { renderChatMarkdown } from './chatRender';
import { assistantDisplayName } from './context';
import { el, show } from './dom';
import { findProvider } from './providers';
import type { AssistantSession, ChatMessage } from './session';
import { displayAssistantText } from './tools';
import './assistant.css';

export const QUICK_ACTIONS = [
  { label: 'Summarize Document', command: 'kova.ai.summarizeDoc' },
  { label: 'Find Tensions', command: 'kova.ai.findTensions' },
  { label: 'Suggest Tags & Links', command: 'kova.ai.suggestTagsLinks' },
  { label: 'Analyze Knowledge Graph', command: 'kova.ai.analyzeGraph' },
];

export function chatTitle(messages: ChatMessage[]): string {
  const first = messages.find((m) => m.role === 'user' && !m.tool);
  const title = (first?.content ?? '').replace(/\s+/g, ' ').trim();
  if (!title) return 'New Chat';
  const chars = [...title];
  return chars.length > 32 ? `${chars.slice(0, 32).join('')}…` : title;
}

export function relativeAge(ts: number, now = Date.now()): string {
  const s = (now - ts) / 1000;
  if (s < 60) return 'now';
  if (s < 3600) return `${Math.floor(s / 60)}m`;
  if (s < 86400) return `${Math.floor(s / 3600)}h`;
  return `${Math.floor(s / 86400)}d`;
}

export interface PanelServices {
  execute(id: string, args?: unknown): Promise<unknown>;
  getKey(name: string): Promise<string>;
  openLink(url: string): void;
  confirm(options: { title: string; message: string; confirmLabel: string; danger: boolean }): Promise<boolean>;
}

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

export function mountChatPanel(
  element: HTMLElement,
  context: { onThemeChange(cb: () => void): { dispose(): void } },
  session: AssistantSession,
  services: PanelServices,
): () => void {
  const icon = (node: typeof SquarePen) => createElement(node, { width: 16, height: 16 });
  const historyButton = el(
    'button',
    { type: 'button', className: 'kova-icon-btn', title: 'Chat history', 'aria-label': 'Chat history' },
    icon(RotateCcwClock),
  );
  const title = el('div', { className: 'kova-ai-title' });
  const newChat = el(
    'button',
    { type: 'button', className: 'kova-icon-btn', title: 'New chat', 'aria-label': 'New chat' },
    icon(SquarePen),
  );
  const dropdown = el('div', { className: 'kova-ai-history', 'data-testid': 'kova-ai-history' });
  show(dropdown, false);
  const header = el('div', { className: 'kova-ai-header' }, historyButton, title, newChat, dropdown);
  const list = el('div', { className: 'kova-ai-messages', 'data-testid': 'kova-ai-messages' });
  const input = el('textarea', { rows: 2, className: 'kova-ai-input', 'data-testid': 'kova-ai-input' });
  const send = el('button', { type: 'button', className: 'kova-ai-send', 'data-testid': 'kova-ai-send' });
  const panel = el(
    'div',
    { className: 'kova-ai-panel', 'data-testid': 'kova-ai-panel' },
    header,
    list,
    el('div', { className: 'kova-ai-inputrow' }, input, send),
  );
  element.append(panel);

  const run = (id: string) => void services.execute(id).catch(() => {});

  function rebuildHistory() {
    const history = session.getHistory();
    if (history.length === 0) {
      dropdown.replaceChildren(el('div', { className: 'kova-ai-history-empty', text: 'No past conversations yet' }));
      return;
    }
    const rows = history.map((c) => {
      const isCurrent = c.id === session.getCurrentId();
      const remove = el('button', {
        type: 'button',
        className: 'kova-ai-history-delete',
        title: 'Delete conversation',
        text: '×',
      });
      remove.addEventListener('click', (e) => {
        e.stopPropagation();
        void session.removeConversation(c.id).then(rebuildHistory);
      });
      const row = el(
        'div',
        { className: `kova-ai-history-row${isCurrent ? ' is-current' : ''}` },
        el('span', { className: 'kova-ai-history-title', text: c.title || 'Conversation' }),
        el('span', { className: 'kova-ai-history-age', text: relativeAge(c.ts) }),
        remove,
      );
      row.addEventListener('click', () => {
        session.loadConversation(c.id);
        show(dropdown, false);
      });
      return row;
    });
    const clear = el('div', { className: 'kova-ai-history-row kova-ai-history-clear', text: 'Clear all history' });
    clear.addEventListener('click', () => {
      void services
        .confirm({
          title: 'Clear History',
          message: 'Delete all chat history? This cannot be undone.',
          confirmLabel: 'Clear',
          danger: true,
        })
        .then(async (yes) => {
          if (!yes) return;
          await session.clearHistory();
          show(dropdown, false);
        });
    });
    dropdown.replaceChildren(...rows, clear);
  }

  historyButton.addEventListener('click', (e) => {
    e.stopPropagation();
    show(dropdown, dropdown.hidden);
    if (!dropdown.hidden) rebuildHistory();
  });
  const onDocumentClick = (e: MouseEvent) => {
    if (!header.contains(e.target as Node)) show(dropdown, false);
  };
  document.addEventListener('click', onDocumentClick);
  newChat.addEventListener('click', () => session.newChat());

  function bubble(m: ChatMessage): HTMLElement {
    const box = el('div', {
      className: `kova-ai-bubble is-${m.role}${m.error ? ' is-error' : ''}`,
      'data-role': m.role,
    });
    if (m.role === 'assistant') {
      const shown = displayAssistantText(m.content);
      if (m.streaming && !shown.trim()) {
        box.append(
          el('span', { text: session.getStatus() || 'Thinking' }),
          el(
            'span',
            { className: 'kova-ai-dots' },
            el('i', { text: '.' }),
            el('i', { text: '.' }),
            el('i', { text: '.' }),
          ),
        );
      } else if (m.error) box.textContent = m.content + (m.streaming ? ' ▍' : '');
      else {
        box.append(renderChatMarkdown(shown + (m.streaming ? ' ▍' : ''), services.openLink));
      }
    } else box.textContent = m.content + (m.streaming ? ' ▍' : '');
    const wrap = el('div', { className: `kova-ai-msg is-${m.role}` }, box);
    if (m.role === 'assistant' && m.sources?.length) {
      const n = m.sources.length;
      wrap.append(
        el('div', {
          className: 'kova-ai-sources',
          title: m.sources.map(fileName).join('\n'),
          text: `📎 Drew on ${n} document${n === 1 ? '' : 's'}`,
        }),
      );
    }
    return wrap;
  }

  let emptyToken = 0;
  function emptyState(): HTMLElement {
    const name = assistantDisplayName(session.getConfig().assistantName);
    const box = el('div', { className: 'kova-ai-empty', 'data-testid': 'kova-ai-empty' });
    const keyBox = el('div', { className: 'kova-ai-empty-key' });
    box.append(keyBox);
    const token = ++emptyToken;
    const provider = findProvider(session.getConfig().providerId);
    if (provider?.needsKey) {
      void services.getKey(provider.id).then((key) => {
        if (key || token !== emptyToken) return;
        const open = el('button', { type: 'button', className: 'kova-ai-pill', text: 'Open Settings' });
        open.addEventListener('click', () => run('kova.core.openSettings'));
        keyBox.append(
          el('div', { text: `To start, add your ${provider.label} API key in Settings.` }),
          el('div', { text: 'It stays in your OS keychain.' }),
          open,
        );
      });
    }
    box.append(
      el('div', { text: `${name} — your knowledge management & analysis assistant.` }),
      el('div', { text: 'Ask anything about your notes, or:' }),
    );
    const pills = el('div', { className: 'kova-ai-pills' });
    for (const action of QUICK_ACTIONS) {
      const pill = el('button', { type: 'button', className: 'kova-ai-pill', text: action.label });
      pill.addEventListener('click', () => run(action.command));
      pills.append(pill);
    }
    box.append(pills);
    return box;
  }

  function redraw() {
    const name = assistantDisplayName(session.getConfig().assistantName);
    input.placeholder = `Ask ${name} about your knowledge base…`;
    const shown = session.getMessages().filter((m) => !m.tool);
    list.replaceChildren(...(shown.length ? shown.map(bubble) : [emptyState()]));
    const busy = session.isBusy();
    send.textContent = busy ? '■' : '↑';
    send.title = busy ? 'Stop generating' : 'Send (Enter)';
    title.textContent = chatTitle(session.getMessages());
    if (!dropdown.hidden) rebuildHistory();
    list.scrollTop = list.scrollHeight;
  }

  const submit = () => {
    if (session.isBusy()) return;
    const text = input.value;
    if (!text.trim()) return;
    input.value = '';
    void session.send(text);
  };
  send.addEventListener('click', () => (session.isBusy() ? session.stop() : submit()));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      submit();
    }
  });

  const unsubscribe = session.subscribe(redraw);
  const theme = context.onThemeChange(redraw);
  redraw();
  return () => {
    unsubscribe();
    theme.dispose();
    document.removeEventListener('click', onDocumentClick);
    panel.remove();
  };
}
