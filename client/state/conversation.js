// Pure rules of a chat exchange: the window of messages sent to the service,
// titles, and the analytics buckets.

export const CONVERSATION_WINDOW = 12;
export const TITLE_LENGTH = 58;
export const ATTACHMENT_ONLY_PROMPT = 'Please analyze the attached files.';

/**
 * The messages sent with a request: user and assistant messages with text,
 * the last twelve, as role and content only. A reply with blank text (the new
 * empty reply, or one interrupted before any text) is left out.
 */
export function conversationWindow(messages) {
  return (Array.isArray(messages) ? messages : [])
    .filter((m) => m && (m.role === 'user' || m.role === 'assistant'))
    .filter((m) => String(m.content ?? '').trim() !== '')
    .slice(-CONVERSATION_WINDOW)
    .map((m) => ({ role: m.role, content: m.content }));
}

/** A chat title from its first prompt: white space collapsed, cut to 58 characters. */
export function makeTitle(text) {
  return String(text ?? '')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, TITLE_LENGTH);
}

export function promptLengthBucket(text) {
  const length = String(text ?? '').trim().length;
  if (length === 0) return 'empty';
  if (length <= 80) return 'short';
  if (length <= 400) return 'medium';
  if (length <= 1200) return 'long';
  return 'very_long';
}

export function attachmentCounts(files) {
  const list = Array.isArray(files) ? files : [];
  const images = list.filter((f) => f && f.kind === 'image').length;
  return { attachmentCount: list.length, imageAttachmentCount: images, textAttachmentCount: list.length - images };
}

/** The request body, fields in the order the service documents. */
export function requestBody(state, chat, attachments, turnstileToken) {
  return {
    model: state.model,
    mode: state.mode,
    thinking: state.thinking,
    contextLength: state.contextLength,
    speed: state.speed,
    responseStyle: state.responseStyle,
    sources:
      state.mode === 'research'
        ? { web: !!state.sources.web, attachments: !!state.sources.attachments, conversation: !!state.sources.conversation }
        : {},
    messages: conversationWindow(chat.messages),
    attachments: attachments.map(wireAttachment),
    stream: true,
    turnstileToken: turnstileToken || '',
  };
}

function wireAttachment(file) {
  const out = { id: file.id, name: file.name, size: file.size, type: file.type, kind: file.kind, parseStatus: file.parseStatus };
  if (file.kind === 'image' && file.dataUrl) out.dataUrl = file.dataUrl;
  else if (file.kind === 'text' && typeof file.text === 'string') out.text = file.text.slice(0, 60000);
  return out;
}
