// The in-app question box. It opens in the page's top layer, above anything a
// document draws (its modal blocks included), and its words are its own: the
// style sheet gives its parts no generated content whatever else matches them.

import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { confirmModalController } from '../core/host/confirm';

const EXTRA_CLOSE_DELAY_MS = 700;

/** Where the keyboard was when a question came up (a block being typed into, a field). */
function focusToReturnTo(): { focused: HTMLElement; range: Range | null } | null {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || focused === document.body) return null;
  const selection = document.getSelection();
  const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0).cloneRange() : null;
  return { focused, range: range && focused.contains(range.startContainer) ? range : null };
}

// An answer that left the page as it was (Keep Editing) hands the keyboard back, so typing goes
// on where it was; one that moved the focus or took the element away is left alone.
function restoreFocus(to: { focused: HTMLElement; range: Range | null } | null): void {
  if (!to || !to.focused.isConnected) return;
  const now = document.activeElement;
  if (now && now !== document.body) return;
  to.focused.focus({ preventScroll: true });
  if (to.range && to.focused.contains(to.range.startContainer)) {
    const selection = document.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(to.range);
  }
}

export function ConfirmDialog() {
  const request = useSyncExternalStore(confirmModalController.subscribe, confirmModalController.get);
  const [extraDone, setExtraDone] = useState(false);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const layerRef = useRef<HTMLDialogElement>(null);
  const returnTo = useRef<{ focused: HTMLElement; range: Range | null } | null>(null);

  useLayoutEffect(() => {
    const layer = layerRef.current;
    if (!request || !layer || layer.open) return;
    // Before the dialog takes the focus, which it does as it opens.
    returnTo.current ??= focusToReturnTo();
    if (typeof layer.showModal === 'function') layer.showModal();
    else layer.setAttribute('open', '');
  }, [request]);

  useEffect(() => {
    setExtraDone(false);
    if (!request) {
      restoreFocus(returnTo.current);
      returnTo.current = null;
      return;
    }
    confirmRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' && e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      confirmModalController.resolve(e.key === 'Enter');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [request]);

  if (!request) return null;
  const { options } = request;

  const runExtra = async () => {
    setExtraDone(true);
    try {
      await options.extra?.run();
    } catch (err) {
      console.error('[confirm] extra action failed', err);
    }
    setTimeout(() => {
      if (confirmModalController.get() === request) confirmModalController.resolve(false);
    }, EXTRA_CLOSE_DELAY_MS);
  };

  const confirm = (
    <button
      key="confirm"
      ref={confirmRef}
      className={options.danger ? 'kova-btn kova-btn-danger' : 'kova-btn kova-btn-primary'}
      onClick={() => confirmModalController.resolve(true)}
    >
      {options.confirmLabel}
    </button>
  );
  const cancel = options.alert ? null : (
    <button key="cancel" className="kova-btn" onClick={() => confirmModalController.resolve(false)}>
      {options.cancelLabel ?? 'Cancel'}
    </button>
  );
  const extra =
    options.alert || !options.extra ? null : (
      <button
        key="extra"
        className={options.extra.danger ? 'kova-btn kova-btn-danger' : 'kova-btn'}
        style={options.confirmFirst ? undefined : { marginRight: 'auto' }}
        disabled={extraDone}
        onClick={runExtra}
      >
        {extraDone ? (options.extra.doneLabel ?? options.extra.label) : options.extra.label}
      </button>
    );

  return (
    <dialog
      ref={layerRef}
      className="kova-confirm-layer"
      onCancel={(e) => {
        e.preventDefault();
        confirmModalController.resolve(false);
      }}
    >
      <div
        className="kova-confirm-backdrop"
        role="presentation"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) confirmModalController.resolve(false);
        }}
      >
        <div className="kova-confirm-card" role="alertdialog" aria-labelledby="kova-confirm-title">
          <div id="kova-confirm-title" className="kova-confirm-title">
            {options.title}
          </div>
          <div className="kova-confirm-message">{options.message}</div>
          {options.detail ? <pre className="kova-confirm-detail">{options.detail}</pre> : null}
          <div className="kova-confirm-buttons">
            {options.confirmFirst ? [confirm, extra, cancel] : [extra, cancel, confirm]}
          </div>
        </div>
      </div>
    </dialog>
  );
}
