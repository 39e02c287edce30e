import { describe, expect, it, vi } from 'vitest';
import {
  createAssistantMemory,
  localDate,
  type MemoryBackend,
  memoryTokens,
  parseNoteText,
  PROMPT_MEMORY_CHARS,
} from './memory';

function fakeBackend(files = new Map<string, string>()) {
  const trashed: string[] = [];
  const library = new Map<string, { path: string }>();
  const backend: MemoryBackend = {
    dataDir: async () => '/data',
    homeDir: async () => '/home/u',
    createDir: async () => true,
    readFile: async (p) => {
      const text = files.get(p);
      if (text === undefined) throw new Error('No such file');
      return text;
    },
    writeFile: async (p, t) => {
      files.set(p, t);
    },
    trashPath: async (p) => {
      trashed.push(p);
      files.delete(p);
    },
    load: async () => ({ docs: [...library.values()] }),
    ingest: async (paths) => {
      for (const p of paths) library.set(p, { path: p });
      return { docs: paths.map((path) => ({ path })) };
    },
    remove: async (paths) => {
      for (const p of paths) library.delete(p);
    },
  };
  return { backend, files, trashed };
}

const note = (created: string, body: string, type = 'fact') =>
  `---\ntype: ${type}\ncreated: ${created}\n---\n${body}\n`;

describe('note files', () => {
  it('reads a note without front matter as a fact created today', () => {
    expect(parseNoteText('  just text  ')).toEqual({ type: 'fact', created: localDate(), body: 'just text' });
  });

  it('stores the first 4000 characters of a new note and answers its id', async () => {
    const { backend, files } = fakeBackend();
    const memory = createAssistantMemory(backend);
    const result = await memory.runMemoryTool(
      { command: 'memory.remember', args: { content: 'a'.repeat(5000), type: 'Preference' } },
      '/notes/x.md',
    );
    expect(result.ok).toBe(true);
    const id = /Remembered as (\S+) \(preference\)/.exec(result.output)![1];
    const text = files.get(`/data/kova-ai/memory/preference/${id}.md`)!;
    expect(parseNoteText(text)).toMatchObject({ type: 'preference', about: '/notes/x.md', body: 'a'.repeat(4000) });
    expect(memory.count()).toBe(1);
  });
});

describe('memory tools', () => {
  it.each([
    [
      { command: 'memory.remember', args: { content: 'x', type: 'idea' } },
      'remember needs {type} ∈ preference|fact|project|feedback',
    ],
    [{ command: 'memory.remember', args: { type: 'fact' } }, 'remember needs {content}'],
    [{ command: 'memory.revise', args: { id: 'idea-1', content: 'x' } }, 'No memory with id "idea-1".'],
    [{ command: 'memory.forget', args: { id: 'fact-../../x' } }, 'No memory with id "fact-../../x".'],
    [{ command: 'memory.search', args: {} }, 'search needs {query}'],
    [{ command: 'memory.updateProfile', args: {} }, 'updateProfile needs {content}'],
    [{ command: 'memory.dream', args: {} }, 'Unknown memory tool "memory.dream".'],
  ])('%j fails with its message', async (call, output) => {
    const { backend, trashed } = fakeBackend();
    expect(await createAssistantMemory(backend).runMemoryTool(call)).toEqual({
      command: call.command,
      ok: false,
      output,
    });
    expect(trashed).toEqual([]);
  });

  it('revises a well-formed id without a file into a new note', async () => {
    const { backend, files } = fakeBackend();
    const result = await createAssistantMemory(backend).runMemoryTool({
      command: 'memory.revise',
      args: { id: 'project-abc', content: 'new' },
    });
    expect(result.output).toBe('Revised project-abc.');
    expect(parseNoteText(files.get('/data/kova-ai/memory/project/project-abc.md')!).body).toBe('new');
  });
});

describe('search', () => {
  it('finds nothing for one-letter words and matches Chinese by character pairs', async () => {
    const files = new Map([['/data/kova-ai/memory/fact/fact-1.md', note('2026-01-01', '我喜欢蓝色图表')]]);
    const { backend } = fakeBackend(files);
    await backend.ingest(['/data/kova-ai/memory/fact/fact-1.md'], '/data');
    const memory = createAssistantMemory(backend);
    expect(await memory.search('a b c')).toEqual([]);
    expect((await memory.search('蓝色')).map((h) => h.id)).toEqual(['fact-1']);
    expect(memoryTokens('Hi 世界 x9')).toEqual(['hi', 'x9', '世界']);
  });

  it('ranks the more recent of two notes with the same count first', async () => {
    const today = localDate();
    const files = new Map([
      ['/data/kova-ai/memory/fact/fact-old.md', note('2020-01-01', 'teal charts please')],
      ['/data/kova-ai/memory/fact/fact-new.md', note(today, 'teal charts please')],
    ]);
    const { backend } = fakeBackend(files);
    await backend.ingest([...files.keys()], '/data');
    const hits = await createAssistantMemory(backend).search('teal charts');
    expect(hits.map((h) => h.id)).toEqual(['fact-new', 'fact-old']);
    expect(hits[0].score).toBeCloseTo(4, 1);
    expect(hits[0].snippet).toBe('teal charts please');
  });
});

describe('capacity', () => {
  it('sends the oldest note to the recycle bin when the 201st arrives, the smallest path first on equal dates', async () => {
    const files = new Map<string, string>();
    for (let i = 0; i < 200; i++)
      files.set(`/data/kova-ai/memory/fact/fact-${String(i).padStart(3, '0')}.md`, note('2026-01-02', `n${i}`));
    files.set('/data/kova-ai/memory/fact/fact-000.md', note('2026-01-01', 'oldest-a'));
    const { backend, trashed } = fakeBackend(files);
    await backend.ingest([...files.keys()], '/data');
    const memory = createAssistantMemory(backend);
    await memory.remember('fact', 'the 201st');
    expect(trashed).toEqual(['/data/kova-ai/memory/fact/fact-000.md']);
    expect(memory.count()).toBe(200);
    await memory.remember('fact', 'the 202nd');
    expect(trashed[1]).toBe('/data/kova-ai/memory/fact/fact-001.md');
  });
});

describe('the memory section of the prompt', () => {
  it('holds the first 2500 characters of a long profile, then an ellipsis', async () => {
    const { backend } = fakeBackend(new Map([['/data/kova-ai/memory/profile.md', 'p'.repeat(3000)]]));
    const section = await createAssistantMemory(backend).memoryPromptSection('anything');
    expect(section).toBe(
      `# Your memory of this user (private — what you remember about them, not their documents)\n\n${'p'.repeat(PROMPT_MEMORY_CHARS)}\n…`,
    );
  });

  it('is empty with no profile and no hits, and survives a failing load', async () => {
    const { backend } = fakeBackend();
    backend.load = async () => {
      throw new Error('no library');
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await createAssistantMemory(backend).memoryPromptSection('x')).toBe('');
    expect(warn).toHaveBeenCalledWith(
      'kova-ai memory: hydrate failed (empty library ok on first run)',
      expect.any(Error),
    );
    warn.mockRestore();
  });
});
