// The pending attachments on screen: pills under the prompt and the rows of
// the file table in the page's hidden state holder.
import { el } from '../lib/dom.js';
import { formatSize, STATUS } from '../state/attachments.js';

/**
 * One pill per record; `onRemove(id)` runs when a pill's remove button is
 * pressed.
 */
export function renderPills(list, records, onRemove) {
  list.replaceChildren(
    ...records.map((record) => {
      const isImage = record.kind === 'image';
      const remove = el('button', {
        className: 'attachment-remove',
        type: 'button',
        text: 'x',
        attrs: { 'aria-label': 'Remove attachment' },
      });
      remove.addEventListener('click', () => onRemove(record.id));
      return el('span', { className: `attachment-pill${isImage ? ' is-image' : ''}`, dataset: { attachmentId: String(record.id) } }, [
        isImage && record.dataUrl ? el('img', { className: 'attachment-thumb', attrs: { src: record.dataUrl, alt: '' } }) : null,
        el('span', { className: 'attachment-name', text: `${record.name} (${formatSize(record.size)})` }),
        el('span', { className: 'attachment-meta', text: record.parseStatus || STATUS.pending }),
        remove,
      ]);
    }),
  );
}

export function renderFileTable(table, records) {
  if (!records.length) {
    table.replaceChildren(el('div', { className: 'history-empty', text: 'No files are attached to the current message.' }));
    return;
  }
  table.replaceChildren(
    ...records.map((record) =>
      el('div', { className: 'file-row' }, [
        el('span', { className: 'file-name', text: record.name }),
        el('span', { className: 'file-meta', text: `${record.kind} / ${formatSize(record.size)}` }),
      ]),
    ),
  );
}
