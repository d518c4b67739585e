// Generated ids: a prefix and the current time in milliseconds in base 36;
// chat ids add five random base-36 characters so two chats made in the same
// millisecond stay distinct.

function randomBase36(length) {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

export function chatId(now = Date.now()) {
  return `chat-${now.toString(36)}-${randomBase36(5)}`;
}

export function messageId(time = Date.now()) {
  return `msg-${time.toString(36)}`;
}
