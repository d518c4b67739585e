// The conversation list in the sidebar: unarchived chats, pinned first and
// newest first, filtered by the search text over titles and messages.
import { state } from '../state/state.js';
import { visibleChats, emptyHistoryText } from '../state/history.js';
import { refs } from '../views/refs.js';
import { renderHistoryList } from '../views/history.js';

export function renderHistory() {
  const list = refs.history;
  if (!list) return;
  const chats = state.chats.filter((chat) => chat && typeof chat === 'object');
  const shown = visibleChats(chats, state.historyQuery);
  renderHistoryList(list, shown, state.currentChatId, emptyHistoryText(chats, shown, state.session.authenticated === true));
}
