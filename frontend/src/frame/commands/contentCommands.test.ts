import { beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { coreCommands } from './coreCommands';
import { SETTABLE_SETTINGS } from './settingsCommands';

const initial = useAppStore.getState();
const s = () => useAppStore.getState();
const commands = coreCommands();
const run = (id: string, args?: unknown) => Promise.resolve().then(() => commands[id].run(args));

beforeEach(() => useAppStore.setState(initial, true));

describe('document content commands', () => {
  it('replaces, appends and reads back the active document, undoably', async () => {
    const id = s().addTab('/notes/a.md', '# A\n\n## One\nold\n\n## Two\nkeep\n');
    await expect(run('kova.core.replaceSection', { heading: 'one', content: '## One\nnew' })).resolves.toBe(
      'Section "one" replaced (in-memory — undoable; kova.core.save writes to disk).',
    );
    await run('kova.core.appendToDoc', { content: 'tail\n\n' });
    const reply = JSON.parse((await run('kova.core.getDocContent')) as string);
    expect(reply).toEqual({
      name: 'a.md',
      path: '/notes/a.md',
      dirty: true,
      content: '# A\n\n## One\nnew\n\n## Two\nkeep\n\ntail\n',
    });
    expect(s().tabs.find((t) => t.id === id)?.docUndo).toHaveLength(2);
  });

  it('counts the replaced text in UTF-16 code units', async () => {
    s().addTab('/n/b.md', 'x');
    await expect(run('kova.core.setDocContent', { content: '😀a' })).resolves.toMatch(
      /^Document content replaced \(3 chars,/,
    );
  });

  it('leaves the text unchanged when a section title is ambiguous', async () => {
    s().addTab('/n/c.md', '# S\n## Step\n## Step');
    await expect(run('kova.core.replaceSection', { heading: 'Step', content: 'x' })).rejects.toThrow(
      '"Step" matches 2 sections (Step | Step) — use the exact unique title',
    );
    expect(s().rawMarkdown).toBe('# S\n## Step\n## Step');
  });

  it.each([
    ['kova.core.getDocContent', undefined, 'no document tab (see kova.core.tabs)'],
    ['kova.core.setDocContent', {}, 'setDocContent requires {content}'],
    ['kova.core.setDocContent', { content: 'x' }, 'No document tab to write into'],
    ['kova.core.replaceSection', { content: 'x' }, 'replaceSection requires {heading, content}'],
    ['kova.core.appendToDoc', { content: '  ' }, 'appendToDoc requires {content}'],
    ['kova.core.newDraft', {}, 'newDraft requires {content}'],
    ['kova.core.gotoHeading', { heading: ' ' }, 'gotoHeading requires {heading}'],
    ['kova.core.gotoHeading', { heading: 'A' }, 'no active document tab'],
  ])('%s %o fails with "%s"', async (id, args, message) => {
    await expect(run(id, args)).rejects.toThrow(message);
  });

  it('refuses to write into a cloud document or read a locked one', async () => {
    s().addCloudDocTab('slug', 'Cloud', '# c');
    await expect(run('kova.core.setDocContent', { content: 'x' })).rejects.toThrow('cloud documents are read-only');
    const id = s().addTab('/n/locked.md', 'cipher');
    s().updateActiveTab({ protectMode: 'read', protectUnlocked: false });
    await expect(run('kova.core.getDocContent', { tabId: id })).rejects.toThrow(
      'document is locked (password-protected) — unlock it first',
    );
  });

  it('opens a named, unsaved draft', async () => {
    const reply = await run('kova.core.newDraft', { content: 'hello', filename: ' plan ' });
    expect(reply).toMatch(/^Draft "plan" opened in a new tab\. It is UNSAVED/);
    expect(s().tabs.at(-1)).toMatchObject({ name: 'plan', path: '', rawMarkdown: 'hello', docDirty: true });
    await expect(run('kova.core.newDraft', { content: 'x' })).resolves.toMatch(/^Draft opened in a new tab\./);
  });
});

describe('bookmark commands', () => {
  it('adds with the older keys, lists, and removes only the matching anchor', async () => {
    await run('kova.core.addBookmark', { docPath: '/n/a.md', headingId: 'intro', headingText: 'Intro' });
    await run('kova.core.addBookmark', { docPath: '/n/a.md', kind: 'doc', anchorId: 'ignored' });
    const list = JSON.parse((await run('kova.core.listBookmarks')) as string);
    expect(list).toEqual([
      { docPath: '/n/a.md', docName: '/n/a.md', kind: 'heading', anchorId: 'intro', anchorLabel: 'Intro' },
      { docPath: '/n/a.md', docName: '/n/a.md', kind: 'doc', anchorId: '', anchorLabel: '/n/a.md' },
    ]);
    await expect(run('kova.core.removeBookmark', { docPath: '/n/a.md' })).resolves.toBe('removed');
    expect(s().bookmarks.map((b) => b.anchorId)).toEqual(['intro']);
    await expect(run('kova.core.removeBookmark', { docPath: '/n/a.md' })).rejects.toThrow(
      'no such bookmark — see kova.core.listBookmarks',
    );
    await expect(run('kova.core.openBookmark', {})).rejects.toThrow('openBookmark requires {docPath}');
    await expect(run('kova.core.addBookmark', {})).rejects.toThrow('addBookmark requires {docPath}');
  });
});

describe('settings commands', () => {
  it.each([
    [{ key: 'fontSize', value: 40 }, 'fontSize = 28'],
    [{ key: 'fontSize', value: 13.4 }, 'fontSize = 13'],
    [{ key: 'theme', value: 'dark' }, 'theme = dark'],
    [{ key: 'darkInk', value: 140 }, 'darkInk = 100'],
    [{ key: 'showAllFiles', value: true }, 'showAllFiles = true'],
  ])('sets %o', async (args, reply) => {
    await expect(run('kova.core.setSetting', args)).resolves.toBe(reply);
  });

  it.each([
    [{ key: 'showWordCount', value: 'yes' }, 'value must be a boolean'],
    [{ key: 'theme', value: 'blue' }, "value must be 'light' or 'dark'"],
    [{ key: 'defaultDocMode', value: 1 }, "value must be 'read' or 'edit'"],
    [{ key: 'fontSize', value: Infinity }, 'value must be a number (12–28)'],
    [{ key: 'darkInk', value: '5' }, 'value must be a number 0–100'],
    [{ value: 1 }, 'setSetting requires {key, value}'],
    [{ key: 'nope', value: 1 }, "unknown setting 'nope' — valid: theme, fontSize, defaultDocMode"],
  ])('refuses %o', async (args, message) => {
    await expect(run('kova.core.setSetting', args)).rejects.toThrow(message);
  });

  it('lists all seventeen keys in order', async () => {
    const all = JSON.parse((await run('kova.core.getSetting')) as string);
    expect(Object.keys(all)).toEqual(SETTABLE_SETTINGS.map(([key]) => key));
    expect(Object.keys(all)).toHaveLength(17);
    await expect(run('kova.core.getSetting', { key: 'theme' })).resolves.toBe('{"theme":"light"}');
  });
});
