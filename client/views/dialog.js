// The page's one modal dialog: each use replaces the body with a block of
// class "dialog-content" and opens it modally where the page supports that.
// Focus goes back to where it came from when the dialog closes, also when the
// browser's own restoring finds that element gone or hidden.
import { refs } from './refs.js';
import { el } from '../lib/dom.js';

let returnFocus = null;

export function openDialog(content) {
  const { dialog, dialogBody } = refs;
  if (!dialog || !dialogBody) return;
  const block = el('div', { className: 'dialog-content' }, [content]);
  dialogBody.replaceChildren(block);
  if (typeof dialog.showModal === 'function' && !dialog.open) {
    const from = document.activeElement;
    try {
      dialog.showModal();
      returnFocus = from && from !== document.body ? from : null;
    } catch {
      /* a dialog that cannot open modally stays filled but closed */
    }
  }
}

export function closeDialog() {
  const dialog = refs.dialog;
  if (dialog && dialog.open && typeof dialog.close === 'function') dialog.close();
}

export function isDialogOpen() {
  return !!refs.dialog && !!refs.dialog.open;
}

/** After any close (button, Escape, an action): back to the opener when focus was lost. */
export function restoreFocusAfterDialog() {
  const target = returnFocus;
  returnFocus = null;
  const active = document.activeElement;
  if (!target || !target.isConnected || (active && active !== document.body)) return;
  target.focus();
}
