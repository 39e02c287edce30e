// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { createDocProcessor } from './createDocProcessor';
import { renderChunked } from './chunkedRender';
import { ChunkWorkerPool, chunkWorkers, installChunkWorkers, type ChunkRequest, type WorkerLike } from './chunkWorkers';
import { serveChunkJobs, type WorkerScope } from './chunkWorkerMain';
import { chunkDocuments, filler } from '../../test/chunkDocuments';

const options = { dangerousHtml: true, interactiveTasks: true, wikilinks: true };
// Past what the page renders alone (a short note, then a long document's first stretch).
const lead = Array.from({ length: 50 }, (_v, i) => filler(200 + i)).join('');

type Behaviour = 'serve' | 'crash' | 'refuse' | 'never ready';

interface Fake {
  behaviour?: Behaviour;
  /** Workers let go. */
  terminated?: { count: number };
  /** The most requests one worker held unanswered at once. */
  held?: { most: number };
  /** While it holds a promise, answers wait for it. */
  gate?: { until: Promise<void> | null };
}

/** A worker that runs the worker's side in this thread, answering in later tasks as a real one does. */
function inThreadWorker(requests: ChunkRequest[], { behaviour = 'serve', terminated, held, gate }: Fake = {}) {
  const worker = { onmessage: null, onerror: null } as unknown as WorkerLike & { postMessage(m: unknown): void };
  let holding = 0;
  const answer = (data: unknown) =>
    void Promise.resolve(gate?.until).then(() =>
      setTimeout(() => {
        if (!(data as { ready?: true }).ready) holding--;
        worker.onmessage?.call(worker as Worker, { data: structuredClone(data) } as MessageEvent);
      }),
    );
  const scope: WorkerScope = { onmessage: null, postMessage: answer };
  if (behaviour !== 'never ready') serveChunkJobs(scope);
  let served = 0;
  worker.postMessage = (message: unknown) => {
    const request = structuredClone(message) as ChunkRequest;
    requests.push(request);
    holding++;
    if (held) held.most = Math.max(held.most, holding);
    // A worker that crashes or refuses serves the first request, so that a test has it ready.
    if (served++ === 0 || behaviour === 'serve') setTimeout(() => scope.onmessage?.({ data: request } as MessageEvent));
    else if (behaviour === 'crash')
      setTimeout(() => worker.onerror?.call(worker as Worker, { message: 'worker script failed' } as ErrorEvent));
    else if (behaviour === 'refuse') answer({ id: request.id, error: 'no' });
  };
  worker.terminate = () => void (terminated && terminated.count++);
  return worker;
}

const first = { text: 'first\n', ownLength: 6, softBreaks: true, htmlAsText: false };

/** Installs a pool whose workers have loaded, as after a first long document. */
async function readyWorkers(size: number, fake: Fake = {}): Promise<ChunkRequest[]> {
  const requests: ChunkRequest[] = [];
  installChunkWorkers(() => inThreadWorker(requests, fake), size);
  const pool = chunkWorkers()!;
  await Promise.all(Array.from({ length: size }, () => pool.render(options, [first], {}).results));
  requests.length = 0;
  return requests;
}

async function onPage(text: string) {
  installChunkWorkers(() => inThreadWorker([]), 0);
  return renderChunked(createDocProcessor(options), text, true);
}

afterEach(() => {
  installChunkWorkers(() => inThreadWorker([]), 0);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('rendering workers', () => {
  test.each(chunkDocuments)('%s: the workers render the same page as the page alone', async (_name, text) => {
    const long = lead + text;
    const expected = await onPage(long);
    const requests = await readyWorkers(3);
    const parts: string[] = [];
    const out = await renderChunked(createDocProcessor(options), long, true, {
      firstScreen: (partial) => parts.push(partial.html),
    });
    expect(out).toEqual(expected);
    parts.forEach((part) => expect(expected.html.startsWith(part)).toBe(true));
    // Only what follows the page's own first stretch goes to the workers.
    // Every document that renders in chunks hands some of them to the workers.
    expect(requests.length > 0 || out.pieces.length === 1).toBe(true);
    expect(requests.every((r) => r.jobs.every((j) => !j.text.startsWith(filler(200))))).toBe(true);
  });

  test('an edit of a long document renders on the page, and the workers are not asked again', async () => {
    const text =
      lead + Array.from({ length: 60 }, (_v, i) => `## Part ${i}\n\n${filler(i)}- [ ] task ${i}\n`).join('\n');
    const requests = await readyWorkers(2);
    const processor = createDocProcessor(options);
    await renderChunked(processor, text, true);
    const asked = requests.length;
    // Many of its chunks went to the workers (the page renders the batches they had not started).
    expect(requests.flatMap((r) => r.jobs).length).toBeGreaterThan(10);
    const edited = text.replace('Filler paragraph 30 ', 'Filler paragraph 30 edited ');
    const out = await renderChunked(processor, edited, true);
    expect(requests.length).toBe(asked);
    expect(out).toEqual(await onPage(edited));
  });

  test('until the first screen is shown, each worker is sent one batch of chunks', async () => {
    const text = lead + Array.from({ length: 400 }, (_v, i) => `## Part ${i}\n\n${filler(i)}`).join('\n');
    // No worker answers before the first screen: what they were sent by then is what the
    // rendering handed them first.
    const gate: { until: Promise<void> | null } = { until: null };
    const requests = await readyWorkers(2, { gate });
    let open = () => undefined as void;
    gate.until = new Promise((resolve) => (open = resolve));
    let sentBefore = -1;
    const out = await renderChunked(createDocProcessor(options), text, true, {
      firstScreen: () => {
        if (sentBefore < 0) sentBefore = requests.length;
        open();
      },
    });
    expect(sentBefore).toBe(2);
    expect(requests.length).toBeGreaterThan(4);
    expect(out).toEqual(await onPage(text));
  });

  test('a short note renders on the page alone, and the workers are not asked', async () => {
    const note = Array.from({ length: 18 }, (_v, i) => `## Part ${i}\n\n${filler(i)}`).join('\n');
    const expected = await onPage(note);
    const requests = await readyWorkers(2);
    const parts: string[] = [];
    const out = await renderChunked(createDocProcessor(options), note, true, {
      firstScreen: (partial) => parts.push(partial.html),
    });
    expect(out).toEqual(expected);
    expect(requests).toEqual([]);
    expect(parts.length).toBeLessThanOrEqual(1);
  });

  test('while a worker holds the chunk it needs next, the page renders the batches no worker has started', async () => {
    const note = Array.from({ length: 48 }, (_v, i) => `## Part ${i}\n\n${filler(i)}`).join('\n');
    const expected = await onPage(note);
    // The worker answers only once every batch it was not sent has been taken back by the page:
    // a page that waited for it instead would wait for good.
    const gate: { until: Promise<void> | null } = { until: null };
    const requests = await readyWorkers(1, { gate });
    let open = () => undefined as void;
    gate.until = new Promise((resolve) => (open = resolve));
    const pool = chunkWorkers()!;
    const render = pool.render.bind(pool);
    let queued = 0;
    let taken = 0;
    vi.spyOn(pool, 'render').mockImplementation((opts, jobs, owner) => {
      queued++;
      const job = render(opts, jobs, owner);
      return {
        results: job.results,
        reclaim: () => {
          const back = job.reclaim();
          if (back && ++taken + requests.length === queued) open();
          return back;
        },
      };
    });
    const out = await renderChunked(createDocProcessor(options), note, true);
    expect(out).toEqual(expected);
    expect(requests.length).toBe(2);
    expect(taken).toBeGreaterThan(0);
  });

  test('the chunks that definitions found by the parses change render on the workers again', async () => {
    // The line scan takes the line in the code block for a definition; every use renders again without it.
    const text =
      lead +
      '```\n[x]: /in-code\n```\n\n' +
      Array.from({ length: 40 }, (_v, i) => `## Part ${i}\n\nSee [x] in ${filler(i)}`).join('\n');
    const expected = await onPage(text);
    expect(expected.html).not.toContain('/in-code"');
    const requests = await readyWorkers(2);
    const out = await renderChunked(createDocProcessor(options), text, true);
    expect(out).toEqual(expected);
    const uses = requests.flatMap((r) => r.jobs).filter((job) => job.text.includes('See [x]'));
    expect(uses.some((job) => job.text.includes('[x]: /in-code'))).toBe(true);
    expect(uses.filter((job) => !job.text.includes('[x]: /in-code')).length).toBeGreaterThan(20);
  });

  test.each<Behaviour>(['crash', 'refuse', 'never ready'])(
    'a worker that does not render (%s): the page renders the chunks',
    async (behaviour) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const text = lead + chunkDocuments[0][1] + chunkDocuments[10][1];
      const requests: ChunkRequest[] = [];
      installChunkWorkers(() => inThreadWorker(requests, { behaviour }), 1);
      // Loaded before the rendering, so that the rendering's chunks reach it.
      if (behaviour !== 'never ready') await chunkWorkers()!.render(options, [first], {}).results;
      requests.length = 0;
      const out = await renderChunked(createDocProcessor(options), text, true);
      expect(requests.length > 0).toBe(behaviour !== 'never ready');
      expect(out).toEqual(await onPage(text));
      if (behaviour === 'crash') {
        expect(chunkWorkers()).toBeNull();
        expect(warn).toHaveBeenCalledWith(expect.stringContaining('worker script failed'));
      }
    },
  );
});

describe('the worker pool', () => {
  const job = (n: number) => [{ text: `paragraph ${n}\n`, ownLength: 12, softBreaks: true, htmlAsText: false }];

  test('starts no more workers than its size, at most two requests each, and drops what is not wanted', async () => {
    const requests: ChunkRequest[] = [];
    const held = { most: 0 };
    let started = 0;
    const pool = new ChunkWorkerPool(() => (started++, inThreadWorker(requests, { held })), 2);
    const keep = {};
    const drop = {};
    const kept = [0, 1, 2, 3].map((n) => pool.render(options, job(n), keep).results);
    const dropped = [4, 5, 6].map((n) => pool.render(options, job(n), drop).results);
    const reclaimed = pool.render(options, job(7), keep);
    expect(started).toBe(2);
    // Nothing goes to a worker before it has loaded its pipeline; until then it can be taken back.
    expect(requests).toHaveLength(0);
    expect(reclaimed.reclaim()).toBe(true);
    expect(await reclaimed.results).toBeNull();
    pool.drop(drop);
    expect(await Promise.all(dropped)).toEqual([null, null, null]);
    const results = await Promise.all(kept);
    expect(results.map((r) => r?.[0].html.replace(/<[^>]*>/g, ''))).toEqual([0, 1, 2, 3].map((n) => `paragraph ${n}`));
    expect(requests.map((r) => r.jobs[0].text)).toEqual([0, 1, 2, 3].map((n) => `paragraph ${n}\n`));
    expect(held.most).toBe(2);
    expect(reclaimed.reclaim()).toBe(false);
  });

  test('lets its workers go after a rest and starts new ones for the next chunk', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const terminated = { count: 0 };
    let started = 0;
    const pool = new ChunkWorkerPool(() => (started++, inThreadWorker([], { terminated })), 2, 1000);
    const both = Promise.all([pool.render(options, job(1), {}).results, pool.render(options, job(2), {}).results]);
    await vi.advanceTimersByTimeAsync(10);
    expect((await both).map((r) => r?.[0].html.replace(/<[^>]*>/g, ''))).toEqual(['paragraph 1', 'paragraph 2']);
    await vi.advanceTimersByTimeAsync(980);
    expect(terminated.count).toBe(0);
    await vi.advanceTimersByTimeAsync(20);
    expect(terminated.count).toBe(2);
    const next = pool.render(options, job(3), {}).results;
    await vi.advanceTimersByTimeAsync(10);
    expect((await next)?.[0].html.replace(/<[^>]*>/g, '')).toBe('paragraph 3');
    expect(started).toBe(3);
    expect(terminated.count).toBe(2);
  });
});
