// Managing chats as a whole: the history search, pinning, archiving,
// renaming and deleting a chat, exporting the open chat, the title menu's
// choices, and clearing every chat. Each change is stored through saveChats,
// which also redraws the list and the chat title.
import { state } from '../state/state.js';
import { cleanTitle, TITLE_LENGTH } from '../state/history.js';
import { STORAGE, removeKey } from '../store/storage.js';
import { persistCurrentChatId } from '../store/persistence.js';
import { refs } from '../views/refs.js';
import { openDialog, closeDialog } from '../views/dialog.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { requestFrame } from '../lib/frame.js';
import { offerDownload, utcDate } from '../lib/files.js';
import { currentChat, findChat, resetChat, loadChat } from './chats.js';
import { saveChats } from './save.js';
import { renderHistory } from './history.js';
import { showShareDialog } from './replyActions.js';
import { hidePopupMenus } from './menus.js';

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

export function toggleChatPinned(id) {
  const chat = findChat(id);
  if (!chat) return;
  chat.pinned = !chat.pinned;
  chat.updatedAt = Date.now();
  saveChats();
  toast(chat.pinned ? 'Chat pinned.' : 'Chat unpinned.');
}

/** Forgets the open chat in memory and in storage when it is `id`; says whether it was. */
function leaveIfOpen(id) {
  if (state.currentChatId !== id) return false;
  state.currentChatId = null;
  persistCurrentChatId(null);
  return true;
}

/** Archiving is one-way: the chat leaves the list but stays in storage and in the export. */
export function archiveChat(id) {
  const chat = findChat(id);
  if (!chat) return;
  chat.archived = true;
  chat.updatedAt = Date.now();
  const wasOpen = leaveIfOpen(id);
  saveChats();
  if (wasOpen) resetChat();
  toast('Chat archived.');
}

export function showRenameDialog(id) {
  const chat = findChat(id);
  if (!chat) return;
  const input = el('input', {
    attrs: { name: 'title', type: 'text', maxlength: TITLE_LENGTH, autocomplete: 'off', 'aria-label': 'Chat title' },
  });
  input.value = String(chat.title ?? '');
  const save = el('button', { className: 'primary-button', type: 'button', text: 'Save name' });
  save.addEventListener('click', () => {
    const title = cleanTitle(input.value);
    if (!title) return;
    chat.title = title;
    chat.updatedAt = Date.now();
    saveChats();
    closeDialog();
  });
  // A row, not a form: Enter in the field does not save.
  openDialog(
    el('div', { className: 'rename-dialog' }, [
      el('h2', { className: 'dialog-title', text: 'Rename chat' }),
      el('div', { className: 'dialog-action-form' }, [el('label', {}, [el('span', { text: 'Chat title' }), input]), save]),
    ]),
  );
  requestFrame(() => input.focus());
}

export function showDeleteDialog(id) {
  const chat = findChat(id);
  if (!chat) return;
  const confirm = el('button', { className: 'dialog-danger-button', type: 'button', text: 'Delete chat', attrs: { 'data-confirm-delete': '' } });
  confirm.addEventListener('click', () => {
    const index = state.chats.indexOf(chat);
    if (index !== -1) state.chats.splice(index, 1);
    const wasOpen = leaveIfOpen(chat.id);
    saveChats();
    closeDialog();
    if (wasOpen) resetChat();
  });
  openDialog(
    el('div', { className: 'delete-dialog' }, [
      el('h2', { className: 'dialog-title', text: 'Delete this chat?' }),
      el('p', { className: 'dialog-copy', text: 'This removes the local conversation from this browser.' }),
      el('div', { className: 'dialog-actions' }, [confirm]),
    ]),
  );
}

/** Saves the open chat (a new one when none is open) as indented JSON. */
export function exportChat() {
  const chat = currentChat();
  const blob = new Blob([JSON.stringify(chat, null, 2)], { type: 'application/json' });
  URL.revokeObjectURL(offerDownload(blob, `corvix-chat-${utcDate()}.json`));
}

export function clearHistory() {
  state.chats = [];
  state.currentChatId = null;
  removeKey(STORAGE.chats);
  removeKey(STORAGE.current);
  resetChat();
}

/** The open chat's last reply, or null. */
function lastReply(chat) {
  const messages = chat && Array.isArray(chat.messages) ? chat.messages : [];
  for (let i = messages.length - 1; i >= 0; i -= 1) if (messages[i] && messages[i].role === 'assistant') return messages[i];
  return null;
}

/** The title menu's choices, always for the open chat. */
export const TITLE_ACTIONS = {
  rename: (id) => showRenameDialog(id),
  pin: (id) => toggleChatPinned(id),
  share: (id) => {
    const reply = lastReply(findChat(id));
    if (reply) showShareDialog(reply);
    else toast('Send a message before sharing this chat.');
  },
  export: () => exportChat(),
  delete: (id) => showDeleteDialog(id),
};

/** Runs a title menu choice after closing the menu, which a click inside it leaves open. */
export function runTitleAction(action) {
  hidePopupMenus();
  TITLE_ACTIONS[action]?.(state.currentChatId);
}

/** A row's pin, archive and delete buttons. */
export const HISTORY_ACTIONS = {
  pin: (id) => toggleChatPinned(id),
  archive: (id) => archiveChat(id),
  delete: (id) => showDeleteDialog(id),
};

/** A double click on a row opens the chat, then its rename dialog. */
export function openAndRename(id) {
  loadChat(id);
  showRenameDialog(id);
}
