// Clean-up of replies stored by earlier versions, which held canned test text.
// Such a reply is rewritten into a plain acknowledgement of the question it
// answered, built from the prompt before it.
import { modeLabelFor } from './catalog.js';

export const LEGACY_REPLY_PATTERN = /Ruva5 test reply|mode=[a-z-]+|model=ruva|attachment\(s\)|test-model-service/i;

export function isLegacyReply(message) {
  return message && message.role === 'assistant' && LEGACY_REPLY_PATTERN.test(String(message.content ?? ''));
}

/** The rewritten reply for `messages[index]`. */
export function rewrittenLegacyReply(messages, index, currentMode) {
  let prompt = null;
  for (let i = index - 1; i >= 0; i -= 1) {
    if (messages[i] && messages[i].role === 'user') {
      prompt = messages[i];
      break;
    }
  }
  const said = String(prompt?.content ?? '').replace(/\s+/g, ' ').trim() || 'this question';
  const count = Array.isArray(prompt?.attachments) ? prompt.attachments.length : 0;
  const label = modeLabelFor(messages[index].mode || currentMode);
  const files =
    count > 0
      ? `I also received ${count} attachment${count === 1 ? '' : 's'} and will use them as context. `
      : 'I will start from the current input. ';
  return `Hi, I received your question. ${files}I will handle it in ${label} mode. You said: ${said.slice(0, 120)}`;
}

/**
 * Rewrites legacy replies in place; entries without a message array pass
 * through untouched. Returns how many replies were rewritten.
 */
export function sanitizeChats(chats, currentMode) {
  let rewritten = 0;
  if (!Array.isArray(chats)) return 0;
  for (const chat of chats) {
    if (!chat || !Array.isArray(chat.messages)) continue;
    chat.messages.forEach((message, index) => {
      if (!isLegacyReply(message)) return;
      message.content = rewrittenLegacyReply(chat.messages, index, currentMode);
      rewritten += 1;
    });
  }
  return rewritten;
}
