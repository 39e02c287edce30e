import { afterEach, describe, expect, test, vi } from 'vitest';
import { backendCommands } from '../../core/channel/backendCommands';
import { useAppStore } from '../../core/store/appStore';
import { docIdAlphabet, ensureDocId, mintDocId, normalizeDocId, readDocId, upsertDocId } from './docIds';

const ID = '01HZXK8V2M3N4P5Q6R7S8T9V0W';
const OTHER = '01HZXK8V2M3N4P5Q6R7S8T9V0X';

describe('reading and normalising', () => {
  test.each([
    ['lower case', '---\nkova_id: 01hzxk8v2m3n4p5q6r7s8t9v0w\n---\nx', ID],
    ['blanks and CR', '---\r\nkova_id:\t01HZXK8V2M3N4P5Q6R7S8T9V0W  \r\n---\r\nx', ID],
    ['quoted', `---\nkova_id: "${ID}"\n---\n`, null],
    ['holding an I', '---\nkova_id: 01HZXK8V2M3N4P5Q6R7S8T9VII\n---\n', null],
    ['outside front matter', `# t\nkova_id: ${ID}\n`, null],
    ['invalid line, then a valid one', `---\nkova_id: short\nkova_id: ${ID}\n---\n`, ID],
  ])('%s', (_name, text, expected) => {
    expect(readDocId(text)).toBe(expected);
  });

  test('normalising takes exactly 26 alphabet characters, no trimming', () => {
    expect(normalizeDocId(ID.toLowerCase())).toBe(ID);
    expect(normalizeDocId(` ${ID}`)).toBeNull();
    expect(normalizeDocId('01HZXK8V2M3N4P5Q6R7S8T9V0L')).toBeNull();
  });
});

describe('minting', () => {
  test('ten time characters, then sixteen of the alphabet', () => {
    const at = Date.UTC(2026, 5, 14);
    const a = mintDocId(at);
    const b = mintDocId(at);
    expect(a).toHaveLength(26);
    expect([...a].every((c) => docIdAlphabet.includes(c))).toBe(true);
    expect(a.slice(0, 10)).toBe(b.slice(0, 10));
    let time = 0;
    for (const c of a.slice(0, 10)) time = time * 32 + docIdAlphabet.indexOf(c);
    expect(time).toBe(at);
    expect(readDocId(upsertDocId('x', a)!)).toBe(a);
  });
});

describe('writing', () => {
  test.each([
    ['no front matter', 'body\n', `---\nkova_id: ${ID}\n---\nbody\n`],
    ['no front matter, CRLF', 'a\r\nb', `---\r\nkova_id: ${ID}\r\n---\r\na\r\nb`],
    ['front matter without id', '---\ntitle: t\n---\nbody', `---\ntitle: t\nkova_id: ${ID}\n---\nbody`],
    ['quoted id gets a second line', `---\nkova_id: "${ID}"\n---\n`, `---\nkova_id: "${ID}"\nkova_id: ${ID}\n---\n`],
    [
      'same id, untouched',
      `---\r\nkova_id:   ${ID.toLowerCase()}   \r\n---\r\n`,
      `---\r\nkova_id:   ${ID.toLowerCase()}   \r\n---\r\n`,
    ],
    ['other id replaces the line', `---\r\nkova_id:   ${OTHER}   \r\n---\r\n`, `---\r\nkova_id: ${ID}\r\n---\r\n`],
    ['byte-order mark', '\uFEFFbody', null],
    ['unclosed front matter is body', '---\ntitle: t\n', `---\nkova_id: ${ID}\n---\n---\ntitle: t\n`],
  ])('%s', (_name, text, expected) => {
    expect(upsertDocId(text, ID)).toBe(expected);
  });

  test('an invalid id throws naming it', () => {
    expect(() => upsertDocId('x', 'nope')).toThrow('upsertDocId: not a valid doc id: "nope"');
  });
});

describe('ensureDocId', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    useAppStore.setState({ tabs: [], activeTabId: null });
  });

  test('a bare file name answers nulls without reading', async () => {
    const read = vi.spyOn(backendCommands, 'readFile');
    expect(await ensureDocId('notes.md')).toEqual({ id: null, content: null });
    expect(read).not.toHaveBeenCalled();
  });

  test('an unlocked read-protected tab: the file on disk takes the id, the decrypted text never goes out', async () => {
    const onDisk = '---\nkova-protect: read\n---\n\n```kova-encrypted\nv1.a.b.c\n```\n';
    const s = useAppStore.getState();
    const tabId = s.addTab('/notes/secret.md', '# decrypted secret\n', 'secret');
    s.setDocProtection(tabId, { protectMode: 'read', protectPayload: 'v1.a.b.c', protectUnlocked: true });
    vi.spyOn(backendCommands, 'readFile').mockResolvedValue(onDisk);
    const write = vi.spyOn(backendCommands, 'writeFileUnlessChanged').mockResolvedValue(true);
    const { id, content } = await ensureDocId('/notes/secret.md');
    expect(id).toMatch(/^[0-9A-Z]{26}$/);
    expect(write).toHaveBeenCalledTimes(1);
    expect(write.mock.calls[0][1]).toBe(content);
    expect(content).not.toContain('decrypted secret');
    expect(readDocId(content!)).toBe(id);
    const tab = useAppStore.getState().tabs.find((t) => t.id === tabId)!;
    expect(readDocId(tab.rawMarkdown)).toBe(id);
    expect(tab.protectUnlocked).toBe(true);
  });

  test("an open tab's unsaved text is never written: the file's own text takes the id, and so does the tab", async () => {
    const s = useAppStore.getState();
    const tabId = s.addTab('/notes/a.md', '# a\n', 'a.md');
    s.commitDocEdit(tabId, '# a\n\nUnsaved typing.\n');
    vi.spyOn(backendCommands, 'readFile').mockResolvedValue('# a\n');
    const write = vi.spyOn(backendCommands, 'writeFileUnlessChanged').mockResolvedValue(true);
    const { id, content } = await ensureDocId('/notes/a.md');
    expect(write).toHaveBeenCalledTimes(1);
    const [path, written, expected] = write.mock.calls[0];
    expect(path).toBe('/notes/a.md');
    expect(written).toBe(content);
    expect(written).not.toContain('Unsaved typing');
    // SHA-256 of "# a\n": the write holds only while the file is what was read.
    expect(expected).toBe('fd99dedae7c3f7532f8a65d60f811a05dc9dc3e1c5936b0c554c98aafdad8c10');
    const tab = useAppStore.getState().tabs.find((t) => t.id === tabId)!;
    expect(readDocId(tab.rawMarkdown)).toBe(id);
    expect(tab.rawMarkdown).toContain('Unsaved typing.');
    expect(tab.docDirty).toBe(true);
  });

  test('a file changed between the read and the write keeps its text and gets no id this time', async () => {
    vi.spyOn(backendCommands, 'readFile').mockResolvedValue('# a\n');
    vi.spyOn(backendCommands, 'writeFileUnlessChanged').mockResolvedValue(false);
    expect(await ensureDocId('/notes/a.md')).toEqual({ id: null, content: '# a\n' });
  });

  test('a failed write is logged and answered with a null id for a file without a tab', async () => {
    vi.spyOn(backendCommands, 'readFile').mockResolvedValue('# a\n');
    vi.spyOn(backendCommands, 'writeFileUnlessChanged').mockRejectedValue(new Error('EACCES'));
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const result = await ensureDocId('/notes/a.md');
    expect(result.id).toBeNull();
    expect(readDocId(result.content!)).toMatch(/^[0-9A-Z]{26}$/);
    expect(log.mock.calls[0][0]).toBe('[doc-id] mint write failed for /notes/a.md:');
  });
});
