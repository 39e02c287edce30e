// The reading menu of the document view: which layouts open it and which keep the right click.
import { fireEvent, render } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { contextMenu } from '../../core/registries/registries';
import { DocumentView } from './DocumentView';

const s = () => useAppStore.getState();

afterEach(() => vi.restoreAllMocks());

test.each([
  ['freeform', 'doc-read'],
  [null, 'doc-read'],
  ['canvas', null],
  ['book', null],
])('a right click in a %s document being read opens %s', (layout, surface) => {
  const open = vi.spyOn(contextMenu, 'open').mockImplementation(() => undefined);
  const tabId = s().addTab('/n/a.md', '# A\n', 'a');
  s().setActiveTab(tabId);
  s().updateActiveTab({ renderedHTML: '<h1 id="a">A</h1><p>text</p>' });
  useAppStore.setState({ documentLayout: layout, currentFile: '/n/a.md', headings: [] });
  const { container } = render(<DocumentView />);
  const event = fireEvent.contextMenu(container.querySelector('p')!);
  if (surface === null) {
    expect(open).not.toHaveBeenCalled();
    expect(event).toBe(false);
    return;
  }
  expect(open).toHaveBeenCalledTimes(1);
  const [, openedOn, context] = open.mock.calls[0];
  expect(openedOn).toBe(surface);
  expect((context as { bookmark: { kind: string } }).bookmark.kind).toBe('doc');
});
