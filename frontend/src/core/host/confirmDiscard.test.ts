import { afterEach, describe, expect, it } from 'vitest';
import { createTab } from '../store/appStore';
import { setUncommittedTypingReader } from '../documents/documents';
import { confirmModalController } from './confirm';
import { confirmDiscardTab, confirmDiscardTabs } from './confirmDiscard';

const draft = (id: string, rawMarkdown: string, docDirty = true) => createTab(id, 'doc', { rawMarkdown, docDirty });

afterEach(() => {
  setUncommittedTypingReader(null);
  if (confirmModalController.get()) confirmModalController.resolve(false);
});

describe('closing a tab asks only when something would be lost', () => {
  it.each([
    ['an untouched new draft holding only its empty block', draft('d', '\u00a0\n'), false],
    ['an empty new draft', draft('d', ''), false],
    ['a new draft with text', draft('d', 'Groceries\n'), true],
    ['an unsaved document with a file and no text', createTab('f', 'doc', { path: '/n/a.md', docDirty: true }), true],
    ['a saved document', createTab('f', 'doc', { path: '/n/a.md', rawMarkdown: 'x' }), false],
  ])('%s', async (_what, tab, asks) => {
    const answer = confirmDiscardTab(tab);
    const asked = confirmModalController.get()?.options.title ?? null;
    if (asked) confirmModalController.resolve(false);
    expect(asked).toBe(asks ? 'Unsaved Changes' : null);
    expect(await answer).toBe(!asks);
  });

  it('an empty draft with typing not written back yet asks', async () => {
    setUncommittedTypingReader((id) => (id === 'd' ? 'typed\n' : null));
    const answer = confirmDiscardTab(draft('d', '\u00a0\n'));
    expect(confirmModalController.get()?.options.title).toBe('Unsaved Changes');
    confirmModalController.resolve(true);
    expect(await answer).toBe(true);
  });

  it('closing several tabs counts the empty drafts out', async () => {
    const empty = confirmDiscardTabs([draft('a', '\u00a0\n'), draft('b', '')]);
    const asked = confirmModalController.get();
    if (asked) confirmModalController.resolve(false);
    expect(asked).toBeNull();
    expect(await empty).toBe(true);
    const answer = confirmDiscardTabs([draft('a', '\u00a0\n'), draft('b', 'text')]);
    expect(confirmModalController.get()?.options.message).toBe(
      'One of these tabs has unsaved changes. Close them all and discard it?',
    );
    confirmModalController.resolve(false);
    expect(await answer).toBe(false);
  });
});
