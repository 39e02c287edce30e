import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { provideHostServices, type HostServices } from '../../../core/host/hostServices';
import { useAppStore } from '../../../core/store/appStore';
import { AUTOSAVE_DELAY, CanvasTarget } from './CanvasTab';
import { rememberInlineFence } from './inlineFences';

const store = () => useAppStore.getState();
const tab = (id: string) => store().tabs.find((t) => t.id === id)!;
const FENCE = '```';
const docText = `# Notes\n\n${FENCE}canvas\nnode a "first"\n${FENCE}\n\ntext\n\n${FENCE}canvas\nnode b "second"\n${FENCE}\n`;

let host: { [K in keyof HostServices]: ReturnType<typeof vi.fn> };
const initial = store();
beforeEach(() => {
  vi.useFakeTimers();
  host = {
    openFile: vi.fn(async () => {}),
    saveDocTab: vi.fn(async () => '/n/doc.md'),
    saveActiveDoc: vi.fn(async () => null),
    saveTabAs: vi.fn(async () => null),
    print: vi.fn(),
  };
  provideHostServices(host as unknown as HostServices);
});
afterEach(() => {
  vi.useRealTimers();
  useAppStore.setState(initial, true);
});

describe('where a canvas tab writes', () => {
  it('writes an inline canvas back into the fence it came from, 800 ms after a change', async () => {
    const docId = store().addTab('/n/doc.md', docText, 'doc.md');
    const canvasId = store().addCanvasTab({ source: 'node b "second"', name: 'Inline canvas', inlineDocTabId: docId });
    rememberInlineFence(canvasId, 1);
    const target = new CanvasTarget(canvasId, CanvasTarget.modelFor(canvasId));
    target.model.nodes[0].text = 'edited';
    target.changed();
    expect(tab(canvasId)).toMatchObject({ canvasDirty: true, canvasSource: 'node b "edited"' });
    vi.advanceTimersByTime(AUTOSAVE_DELAY - 1);
    expect(tab(docId).rawMarkdown).toBe(docText);
    vi.advanceTimersByTime(1);
    await vi.runAllTimersAsync();
    expect(tab(docId).rawMarkdown).toBe(docText.replace('node b "second"', 'node b "edited"'));
    expect(tab(docId).docDirty).toBe(true);
    expect(tab(canvasId).canvasDirty).toBe(false);
  });

  it('keeps the edits of an inline canvas whose document was closed unsaved, and offers Save As', async () => {
    const docId = store().addTab('/n/doc.md', docText, 'doc.md');
    const canvasId = store().addCanvasTab({ source: 'node a "first"', inlineDocTabId: docId });
    const target = new CanvasTarget(canvasId, CanvasTarget.modelFor(canvasId));
    store().closeTab(docId);
    target.model.nodes[0].text = 'kept';
    target.changed();
    await vi.runAllTimersAsync();
    expect(tab(canvasId).canvasDirty).toBe(true);
    await target.save();
    expect(host.saveTabAs).toHaveBeenCalledWith(canvasId);
    expect(tab(canvasId).canvasDirty).toBe(true);
  });

  it('saves a canvas document tab by writing its fence and then the document', async () => {
    const text = `---\nlayout: canvas\n---\n\n${FENCE}canvas\nnode a at 0,0 "A"\n${FENCE}\n`;
    const docId = store().addTab('/n/c.md', text, 'c.md');
    const target = new CanvasTarget(docId, CanvasTarget.modelFor(docId));
    target.model.nodes[0].x = 24;
    await target.save();
    expect(tab(docId).rawMarkdown).toContain('node a at 24,0 "A"');
    expect(host.saveDocTab).toHaveBeenCalledWith(docId);
  });

  it('starts a new canvas with one "Main idea" node and writes an owned file', async () => {
    const canvasId = store().addCanvasTab({ path: '/n/Canvas/x.md', owned: true });
    const model = CanvasTarget.modelFor(canvasId);
    expect(model.nodes.map((n) => n.text)).toEqual(['Main idea']);
    const target = new CanvasTarget(canvasId, model);
    expect(target.filePath).toBe('/n/Canvas/x.md');
  });
});
