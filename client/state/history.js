// Which chats the sidebar lists and in what order, and the texts of the list.

export const TITLE_LENGTH = 58;

const lower = (value) => String(value ?? '').toLowerCase();

/** Whether a chat's title or one of its messages holds the (lower-cased) query. */
function matches(chat, query) {
  if (lower(chat.title).includes(query)) return true;
  const messages = Array.isArray(chat.messages) ? chat.messages : [];
  return messages.some((m) => m && lower(m.content).includes(query));
}

/**
 * The unarchived chats that match the search text, pinned first and each
 * group newest-updated first; equal keys keep their stored order.
 */
export function visibleChats(chats, query = '') {
  const wanted = String(query ?? '').trim().toLowerCase();
  return chats
    .filter((chat) => chat && !chat.archived)
    .filter((chat) => !wanted || matches(chat, wanted))
    .map((chat, index) => ({ chat, index }))
    .sort(
      (a, b) =>
        Number(!!b.chat.pinned) - Number(!!a.chat.pinned) ||
        (Number(b.chat.updatedAt) || 0) - (Number(a.chat.updatedAt) || 0) ||
        a.index - b.index,
    )
    .map(({ chat }) => chat);
}

/**
 * What the list says when it has no row: the session's text when nothing is
 * unarchived at all, the search text otherwise; "" when rows are drawn.
 */
export function emptyHistoryText(chats, shown, signedIn) {
  if (!chats.some((chat) => chat && !chat.archived)) {
    return signedIn ? 'No conversations yet' : 'Sign in with Google to sync conversation history';
  }
  return shown.length ? '' : 'No conversations match this search.';
}

export function historyTitle(chat) {
  return `${chat.pinned ? 'Pinned · ' : ''}${chat.title || 'New chat'}`;
}

/** "3 messages · 7/23/2026" */
export function historySubtitle(chat) {
  const count = Array.isArray(chat.messages) ? chat.messages.length : 0;
  const date = new Date(Number(chat.updatedAt) || 0).toLocaleDateString();
  return `${count} message${count === 1 ? '' : 's'} · ${date}`;
}

/** A chat title typed by the user: white space runs as one blank, trimmed, at most 58 characters. */
export function cleanTitle(text) {
  return String(text ?? '')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, TITLE_LENGTH);
}
