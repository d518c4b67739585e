// Managing chats as a whole: the history search box, exporting the open
// chat, and clearing every chat.
import { state } from '../state/state.js';
import { STORAGE, removeKey } from '../store/storage.js';
import { refs } from '../views/refs.js';
import { utcDate } from '../lib/files.js';
import { currentChat, resetChat } from './chats.js';
import { renderHistory } from './history.js';

export function toggleHistorySearch() {
  const box = refs.historySearch;
  if (!box) return;
  box.hidden = !box.hidden;
  if (!box.hidden) refs.historyQuery?.focus();
}

export function onHistoryQuery(event) {
  state.historyQuery = event.target.value;
  renderHistory();
}

/** Saves the open chat (a new one when none is open) as indented JSON. */
export function exportChat() {
  const chat = currentChat();
  const blob = new Blob([JSON.stringify(chat, null, 2)], { type: 'application/json' });
  const address = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = address;
  link.download = `corvix-chat-${utcDate()}.json`;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(address);
}

export function clearHistory() {
  state.chats = [];
  state.currentChatId = null;
  removeKey(STORAGE.chats);
  removeKey(STORAGE.current);
  resetChat();
}
