// The conversation list in the sidebar: chats that are not archived, pinned
// first, newest created first; a click opens the chat. Search, renaming,
// pinning and the other chat actions build on this list.
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { el } from '../lib/dom.js';

export function visibleChats() {
  const query = state.historyQuery.trim().toLowerCase();
  return state.chats
    .filter((chat) => chat && !chat.archived)
    .filter((chat) => !query || String(chat.title ?? '').toLowerCase().includes(query))
    .sort((a, b) => Number(!!b.pinned) - Number(!!a.pinned));
}

export function renderHistory() {
  const list = refs.history;
  if (!list) return;
  const chats = visibleChats();
  if (!chats.length) {
    list.replaceChildren(el('p', { className: 'history-empty', text: state.historyQuery ? 'No matching conversations' : 'No conversations yet' }));
    return;
  }
  list.replaceChildren(
    ...chats.map((chat) =>
      el('div', { className: `history-item${chat.id === state.currentChatId ? ' is-active' : ''}`, dataset: { chatId: chat.id } }, [
        el('button', { className: 'history-open', type: 'button', dataset: { historyOpen: chat.id }, attrs: { title: String(chat.title ?? '') } }, [
          el('span', { className: 'history-title', text: String(chat.title || 'New chat') }),
        ]),
      ]),
    ),
  );
}
