// Writing a streamed reply into the page. Pieces are collected in memory and
// written at most once per animation frame, as one append of the new text, so
// the cost of a piece does not grow with the length of the reply.
import { frameCoalescer } from '../lib/frame.js';
import { refs } from '../views/refs.js';
import { messageElement, appendMessageText, setMessageText, settleMessageText } from '../views/messages.js';

/**
 * @param {import('../state/types.js').Message} reply
 */
export function createReplyWriter(reply) {
  let pending = '';
  // The element last written to. When the chat is drawn again while the reply
  // streams (the user left and came back), the new element already shows all
  // text so far and gets it whole instead of the pending piece.
  let written = messageElement(reply.id);
  const frame = frameCoalescer(() => {
    const piece = pending;
    pending = '';
    const article = messageElement(reply.id);
    if (!article) return;
    if (article === written) appendMessageText(article, piece, reply.content);
    else setMessageText(article, reply.content);
    written = article;
    const area = refs.messages;
    if (area) area.scrollTop = area.scrollHeight;
  });
  return {
    /** Adds a piece to the reply and asks for a frame to show it. */
    append(piece) {
      if (!piece) return;
      reply.content = (reply.content || '') + piece;
      pending += piece;
      frame.schedule();
    },
    /** Replaces the whole text at once (error packets, stop, fallback text). */
    replace(text) {
      frame.cancel();
      pending = '';
      reply.content = text;
      const article = messageElement(reply.id);
      if (article) setMessageText(article, text);
      written = article;
    },
    /** Writes what is pending now, before the reply changes state. */
    flush() {
      frame.flush();
    },
    /** Writes what is pending and draws the finished text whole. */
    finish() {
      frame.flush();
      const article = messageElement(reply.id);
      if (article) settleMessageText(article, reply.content);
    },
    cancel() {
      frame.cancel();
      pending = '';
    },
  };
}
