// The page's one modal dialog: each use replaces the body with a block of
// class "dialog-content" and opens it modally where the page supports that.
import { refs } from './refs.js';
import { el } from '../lib/dom.js';

export function openDialog(content) {
  const { dialog, dialogBody } = refs;
  if (!dialog || !dialogBody) return;
  const block = el('div', { className: 'dialog-content' }, [content]);
  dialogBody.replaceChildren(block);
  if (typeof dialog.showModal === 'function' && !dialog.open) {
    try {
      dialog.showModal();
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
