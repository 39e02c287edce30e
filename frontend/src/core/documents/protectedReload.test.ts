import { beforeEach, expect, test } from 'vitest';
import { useAppStore } from '../store/appStore';
import { protectPasswordFor, setProtectPassword } from '../host/protectionPasswords';
import { applyReloadedText } from './documents';

const protectedFile = (payload: string, id = '') =>
  `---\nkova-protect: read\n${id ? `kova_id: ${id}\n` : ''}---\n\n> [!NOTE] Protected document\n\n\`\`\`kova-encrypted\n${payload}\n\`\`\`\n`;

const s = () => useAppStore.getState();
const tab = (id: string) => s().tabs.find((t) => t.id === id)!;

function unlockedTab(): string {
  const id = s().addTab('/n/secret.md', '# decrypted\n', 'secret');
  s().setDocProtection(id, { protectMode: 'read', protectPayload: 'v1.a.b.c', protectUnlocked: true });
  setProtectPassword(id, 'pw');
  return id;
}

beforeEach(() => useAppStore.setState({ tabs: [], activeTabId: null }));

test('an id written into the outer front matter keeps the tab unlocked with its text', () => {
  const id = unlockedTab();
  applyReloadedText(id, protectedFile('v1.a.b.c', '01HZXK8V2M3N4P5Q6R7S8T9V0W'));
  expect(tab(id)).toMatchObject({ rawMarkdown: '# decrypted\n', protectUnlocked: true });
  expect(protectPasswordFor(id)).toBe('pw');
});

test('a new payload from outside locks the tab again and forgets the password', () => {
  const id = unlockedTab();
  const text = protectedFile('v1.x.y.z');
  applyReloadedText(id, text);
  expect(tab(id)).toMatchObject({ rawMarkdown: text, protectUnlocked: false, protectPayload: 'v1.x.y.z' });
  expect(protectPasswordFor(id)).toBeNull();
});

test('CRLF protected text is recognised on reload', () => {
  const id = s().addTab('/n/a.md', 'plain', 'a');
  applyReloadedText(id, protectedFile('v1.p.q.r').replaceAll('\n', '\r\n'));
  expect(tab(id)).toMatchObject({ protectMode: 'read', protectPayload: 'v1.p.q.r', protectUnlocked: false });
});

test('a protection removed on disk leaves a plain tab', () => {
  const id = s().addTab('/n/w.md', 'x', 'w');
  s().setDocProtection(id, { protectMode: 'write', protectHash: 'v1.s.h' });
  applyReloadedText(id, '# now plain\n');
  expect(tab(id)).toMatchObject({ rawMarkdown: '# now plain\n', protectMode: null, protectHash: null });
});
