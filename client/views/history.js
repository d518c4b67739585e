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

function row(chat, activeId) {
  const open = el('button', { className: 'history-item-open', type: 'button', dataset: { historyOpen: chat.id } }, [
    el('span', { className: 'history-title', text: historyTitle(chat) }),
    el('span', { className: 'history-subtitle', text: historySubtitle(chat) }),
  ]);
  const actions = el(
    'div',
    { className: 'history-actions' },
    ACTIONS.map((entry) => {
      const label = entry.label(chat);
      const button = el('button', {
        className: `history-action${entry.extra(chat)}`,
        type: 'button',
        dataset: { historyAction: entry.action },
        attrs: { title: label, 'aria-label': label },
      });
      button.append(fragmentFrom(ICONS[entry.icon]));
      return button;
    }),
  );
  const classes = ['history-item'];
  if (chat.id === activeId) classes.push('is-active');
  if (chat.pinned) classes.push('is-pinned');
  return el('div', { className: classes.join(' '), dataset: { chatId: chat.id } }, [open, actions]);
}

/** Rows for `chats`, or one line of `emptyText` when it is not empty. */
export function renderHistoryList(list, chats, activeId, emptyText) {
  if (emptyText) {
    list.replaceChildren(el('p', { className: 'history-empty', text: emptyText }));
    return;
  }
  list.replaceChildren(...chats.map((chat) => row(chat, activeId)));
}
