// The sidebar's conversation rows. Rows carry their chat id; the list's
// listeners (events.js) find the chat from it, so redrawing needs no binding.
import { el, fragmentFrom } from '../lib/dom.js';
import { ICONS } from '../templates/icons.js';
import { historyTitle, historySubtitle } from '../state/history.js';

const ACTIONS = [
  { action: 'pin', icon: 'pin', label: (chat) => (chat.pinned ? 'Unpin chat' : 'Pin chat'), extra: (chat) => (chat.pinned ? ' is-pinned' : '') },
  { action: 'archive', icon: 'archive', label: () => 'Archive chat', extra: () => '' },
  { action: 'delete', icon: 'trash', label: () => 'Delete chat', extra: () => ' danger' },
];

/** Brings a row's texts, labels and classes in line with its chat. */
function updateRow(row, chat, activeId) {
  const classes = ['history-item'];
  if (chat.id === activeId) classes.push('is-active');
  if (chat.pinned) classes.push('is-pinned');
  row.className = classes.join(' ');
  row.querySelector('.history-title').textContent = historyTitle(chat);
  row.querySelector('.history-subtitle').textContent = historySubtitle(chat);
  for (const entry of ACTIONS) {
    const button = row.querySelector(`[data-history-action="${entry.action}"]`);
    const label = entry.label(chat);
    button.className = `history-action${entry.extra(chat)}`;
    button.title = label;
    button.setAttribute('aria-label', label);
  }
}

function createRow(chat) {
  const open = el('button', { className: 'history-item-open', type: 'button', dataset: { historyOpen: chat.id } }, [
    el('span', { className: 'history-title' }),
    el('span', { className: 'history-subtitle' }),
  ]);
  const actions = el(
    'div',
    { className: 'history-actions' },
    ACTIONS.map((entry) => {
      const button = el('button', { type: 'button', dataset: { historyAction: entry.action } });
      button.append(fragmentFrom(ICONS[entry.icon]));
      return button;
    }),
  );
  return el('div', { className: 'history-item', dataset: { chatId: chat.id } }, [open, actions]);
}

/**
 * Rows for `chats`, or one line of `emptyText` when it is not empty. Rows of
 * chats already listed are updated in place and only moved when the order
 * changed: opening a chat redraws the list between the two clicks of a
 * double click, which the browser counts as one only on the same element.
 */
export function renderHistoryList(list, chats, activeId, emptyText) {
  if (emptyText) {
    list.replaceChildren(el('p', { className: 'history-empty', text: emptyText }));
    return;
  }
  const existing = new Map();
  for (const node of list.querySelectorAll(':scope > .history-item')) existing.set(node.dataset.chatId, node);
  const rows = chats.map((chat) => {
    const row = existing.get(chat.id) || createRow(chat);
    existing.delete(chat.id);
    updateRow(row, chat, activeId);
    return row;
  });
  for (const node of [...list.children]) if (!rows.includes(node)) node.remove();
  rows.forEach((row, index) => {
    if (list.children[index] !== row) list.insertBefore(row, list.children[index] || null);
  });
}
