// Attachments waiting for the next prompt. Reading files, limits and the
// pills' actions build on this list.
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { el } from '../lib/dom.js';

export function renderAttachments() {
  const list = refs.attachmentList;
  if (!list) return;
  list.replaceChildren(
    ...state.attachments.map((file) =>
      el('span', { className: 'attachment-pill', dataset: { attachmentId: String(file.id ?? '') } }, [
        el('span', { className: 'attachment-name', text: String(file.name ?? '') }),
      ]),
    ),
  );
}

/** Drops the waiting attachments and redraws the strip. */
export function clearAttachments() {
  state.attachments = [];
  renderAttachments();
}

/** Takes the waiting attachments for a request and empties the list. */
export function takeAttachments() {
  const taken = state.attachments;
  state.attachments = [];
  renderAttachments();
  return taken;
}

/** Files chosen, dropped or pasted; the file reader fills this in. */
export function handleFiles(files) {
  return files;
}

export function handlePaste() {}
