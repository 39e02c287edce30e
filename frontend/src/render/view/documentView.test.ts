// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { createElement } from 'react';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { useAppStore } from '../../core/store/appStore';
import { DocumentView } from './DocumentView';
import { registerBlockHydrator, unregisterBlockHydrator } from './hydrators';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
const text = '# T\n\n- [ ] one\n- [x] two\n';
const html =
  '<h1 id="t">T</h1><ul><li data-task-line="3" data-task-checked="0"><input type="checkbox"> one</li></ul><img src="https://x.invalid/a.png">';

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const s = useAppStore.getState();
  const id = s.addTab('', text, 'doc');
  s.setActiveTab(id);
  s.updateActiveTab({ renderedHTML: html });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root.render(createElement(DocumentView)));
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

const body = () => host.querySelector('.markdown-body') as HTMLElement;

test('writes the HTML once and blocks remote images in it', () => {
  expect(body().querySelector('h1')?.id).toBe('t');
  expect(body().querySelector('img')).toBeNull();
  expect(body().querySelector('.qn-blocked-embed')).not.toBeNull();
  expect(body().dataset.paneTab).toBe(useAppStore.getState().activeTabId);
});

test('a theme change keeps the body and runs the hydrators again', async () => {
  const seen: string[] = [];
  registerBlockHydrator('tabs', (_b, ctx) => void seen.push(ctx.theme));
  const heading = body().querySelector('h1');
  await act(async () => useAppStore.getState().setTheme('dark'));
  unregisterBlockHydrator('tabs');
  expect(body().querySelector('h1')).toBe(heading);
  expect(seen).toEqual(['dark']);
});

test('clicking a task box writes the document', async () => {
  const box = body().querySelector('input') as HTMLInputElement;
  await act(async () => box.click());
  expect(useAppStore.getState().rawMarkdown).toBe('# T\n\n- [x] one\n- [x] two\n');
  expect(useAppStore.getState().docDirty).toBe(true);
});

test('a click on the item text far from the box writes nothing', async () => {
  const item = body().querySelector('li') as HTMLElement;
  await act(async () => item.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 500, clientY: 500 })));
  expect(useAppStore.getState().rawMarkdown).toBe(text);
});

test('leaving edit mode leaves no block editable, whichever way edit mode marked it', async () => {
  const blocks =
    '<p data-editable="1">a</p><p data-editable="1">b</p><pre data-editable="1">c</pre><p data-editable="1">d</p>';
  const s = useAppStore.getState;
  await act(async () => s().updateActiveTab({ renderedHTML: blocks }));
  await act(async () => s().setDocEditMode(s().activeTabId!, true));
  const [a, b, c] = Array.from(body().querySelectorAll<HTMLElement>('[data-editable]'));
  a.contentEditable = 'true';
  a.classList.add('qn-editable');
  b.contentEditable = 'true';
  c.classList.add('qn-editable');
  await act(async () => s().setDocEditMode(s().activeTabId!, false));
  expect(body().querySelectorAll('[contenteditable], .qn-editable')).toHaveLength(0);
  expect(body().querySelectorAll('[data-editable]')).toHaveLength(4);
});
