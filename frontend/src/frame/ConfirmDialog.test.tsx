// The question box hands the keyboard back: after an answer that leaves the page as it was
// (Keep Editing), typing goes on where it was, not into the page's body.

import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { appConfirm } from '../core/host/confirm';
import { ConfirmDialog } from './ConfirmDialog';

// As the web view does: a dialog shown as modal moves the focus into itself at once.
beforeEach(() => {
  vi.spyOn(HTMLDialogElement.prototype, 'showModal').mockImplementation(function (this: HTMLDialogElement) {
    this.setAttribute('open', '');
    this.querySelector('button')?.focus();
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

const ask = () =>
  appConfirm({
    title: 'Unsaved Changes',
    message: 'This document has unsaved changes. Close it and discard them?',
    confirmLabel: 'Discard & Close',
    cancelLabel: 'Keep Editing',
    danger: true,
  });

/** An editable block holding `text`, with the focus, beside a mounted question box. */
function focusedBlock(text: string): HTMLElement {
  const block = document.createElement('p');
  block.contentEditable = 'true';
  block.textContent = text;
  document.body.appendChild(block);
  render(<ConfirmDialog />);
  block.focus();
  return block;
}

it.each(['Keep Editing', 'Escape'])('after %s the caret is back in the block that had it', async (how) => {
  const block = focusedBlock('typed so far');
  const range = document.createRange();
  range.setStart(block.firstChild!, 5);
  range.collapse(true);
  getSelection()!.removeAllRanges();
  getSelection()!.addRange(range);

  let answer: Promise<boolean> | undefined;
  await act(async () => {
    answer = ask();
  });
  expect(document.activeElement?.textContent).toBe('Discard & Close');
  await act(async () => {
    if (how === 'Escape') window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    else [...document.querySelectorAll('button')].find((b) => b.textContent === how)!.click();
  });
  expect(await answer).toBe(false);
  expect(document.activeElement).toBe(block);
  const at = getSelection()!.getRangeAt(0);
  expect([at.startContainer, at.startOffset]).toEqual([block.firstChild, 5]);
});

it('an answer that took the block away leaves the focus alone', async () => {
  const block = focusedBlock('gone');
  let answer: Promise<boolean> | undefined;
  await act(async () => {
    answer = ask().then((yes) => {
      if (yes) block.remove();
      return yes;
    });
  });
  await act(async () => {
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Discard & Close')!.click();
  });
  expect(await answer).toBe(true);
  expect(block.isConnected).toBe(false);
  expect(document.activeElement).toBe(document.body);
});
