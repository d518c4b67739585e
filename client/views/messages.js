// Drawing messages in the message column. Text from data always goes in as
// text nodes; icons come from fixed markup. Nothing here reads the state:
// callers pass what is to be shown.
import { el, fragmentFrom } from '../lib/dom.js';
import { ICONS } from '../templates/icons.js';
import { lifecycleView } from '../state/lifecycle.js';
import { refs } from './refs.js';

/** The message list, created on first need as the first child of the message area. */
export function messageList(create = true) {
  const area = refs.messages;
  let list = area.querySelector(':scope > .message-list');
  if (!list && create) {
    list = el('div', { className: 'message-list' });
    area.prepend(list);
  }
  return list;
}

export function messageElement(id) {
  const list = messageList(false);
  if (!list) return null;
  for (const node of list.children) if (node.dataset.messageId === id) return node;
  return null;
}

const textOf = (article) => article && article.querySelector('.message-bubble > .message-text');
const indicatorOf = (article) => article && article.querySelector('.generation-lifecycle');

/**
 * Puts the lifecycle indicator at the tail of the text: trailing white-space
 * text nodes go, one space separates visible text from the indicator.
 */
function placeIndicator(paragraph, indicator) {
  while (paragraph.lastChild && paragraph.lastChild.nodeType === 3 && !paragraph.lastChild.data.trim()) {
    paragraph.lastChild.remove();
  }
  if (paragraph.textContent.trim()) paragraph.append(document.createTextNode(' '));
  paragraph.append(indicator);
}

/** Replaces a drawn message's text, keeping its indicator at the tail. */
export function setMessageText(article, content) {
  const paragraph = textOf(article);
  if (!paragraph) return;
  const indicator = indicatorOf(article);
  indicator?.remove();
  paragraph.textContent = String(content ?? '');
  if (indicator) placeIndicator(paragraph, indicator);
}

/** Streamed text is sealed once the live part passes this many characters. */
export const STREAM_CHUNK_CHARS = 1200;

/**
 * Appends streamed text to a drawn message, writing only the new piece.
 *
 * While a reply streams, its paragraph holds sealed blocks of finished lines
 * (span.message-chunk, display: block), then the live text (span
 * .message-stream), then the separating space and the lifecycle mark. Once
 * the live text passes STREAM_CHUNK_CHARS, its finished lines are sealed into
 * a block: up to the line break after its last line with text, or, when it
 * has no line break (one long paragraph, a language written without spaces, a
 * long line of data), up to where the browser started its last wrapped line
 * (such a block, "is-wrapped", shows exactly the lines it showed while the
 * paragraph keeps its width; when the width changes, those blocks go back
 * into the live text). Layout keeps what is sealed, so the cost of a piece
 * stays bounded however long the reply grows. When the reply is finished,
 * settleMessageText draws its text whole, as any stored reply is drawn.
 *
 * `fullText` is the reply's whole text including `piece`; it is used once,
 * to set up the structure when the paragraph does not have it yet.
 */
export function appendMessageText(article, piece, fullText) {
  const paragraph = textOf(article);
  if (!paragraph || !piece) return;
  const indicator = indicatorOf(article);
  const mark = indicator && indicator.parentNode === paragraph ? indicator : null;
  let live = paragraph.querySelector(':scope > .message-stream');
  if (!live) {
    mark?.remove();
    live = el('span', { className: 'message-stream' });
    live.append(document.createTextNode(String(fullText ?? piece)));
    paragraph.replaceChildren(live);
    if (mark) placeIndicator(paragraph, mark);
  } else {
    unwrapIfResized(paragraph, live);
    live.firstChild.appendData(piece);
    if (mark && live.nextSibling === mark && paragraph.textContent.trim()) paragraph.insertBefore(document.createTextNode(' '), mark);
  }
  sealFinishedText(paragraph, live);
}

/**
 * Draws a finished reply's text whole, as a stored reply is drawn, so what
 * was sealed while it streamed leaves no trace.
 */
export function settleMessageText(article, content) {
  const paragraph = textOf(article);
  if (!paragraph || !paragraph.querySelector(':scope > .message-stream')) return;
  forgetWidth(paragraph);
  keepingSelection(paragraph, () => setMessageText(article, content));
}

/**
 * Runs `change` (which moves the paragraph's text between nodes without
 * changing it); a selection within the paragraph keeps the same text selected.
 */
function keepingSelection(paragraph, change) {
  const selection = globalThis.getSelection?.();
  const inside = selection && selection.rangeCount > 0 && paragraph.contains(selection.anchorNode) && paragraph.contains(selection.focusNode);
  if (!inside) return change();
  const offsetOf = (node, offset) => {
    const range = document.createRange();
    range.selectNodeContents(paragraph);
    range.setEnd(node, offset);
    return range.toString().length;
  };
  const anchor = offsetOf(selection.anchorNode, selection.anchorOffset);
  const focus = offsetOf(selection.focusNode, selection.focusOffset);
  change();
  const place = (offset) => {
    const walker = document.createTreeWalker(paragraph, 4 /* NodeFilter.SHOW_TEXT */);
    let text = walker.nextNode();
    for (; text; text = walker.nextNode()) {
      if (offset <= text.length) return [text, offset];
      offset -= text.length;
    }
    return [paragraph, paragraph.childNodes.length];
  };
  selection.setBaseAndExtent(...place(anchor), ...place(focus));
  return undefined;
}

// Text of scripts written right to left is never sealed at a wrap: the
// direction of punctuation at a line's end depends on the next line.
const RIGHT_TO_LEFT = /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Adlam}]/u;

// The width each paragraph had when its wrapped blocks were made.
const wrappedAt = new WeakMap();
const resizes = typeof globalThis.ResizeObserver === 'function'
  ? new globalThis.ResizeObserver((entries) => {
    for (const entry of entries) {
      const live = entry.target.querySelector(':scope > .message-stream');
      if (live) unwrapIfResized(entry.target, live);
    }
  })
  : null;

const widthOf = (paragraph) => paragraph.getBoundingClientRect().width;

function rememberWidth(paragraph) {
  if (wrappedAt.has(paragraph)) return;
  wrappedAt.set(paragraph, widthOf(paragraph));
  resizes?.observe(paragraph);
}

function forgetWidth(paragraph) {
  wrappedAt.delete(paragraph);
  resizes?.unobserve(paragraph);
}

const wrappedBlocksBefore = (live) => {
  const blocks = [];
  for (let node = live.previousSibling; node && node.classList?.contains('is-wrapped'); node = node.previousSibling) blocks.unshift(node);
  return blocks;
};

/** Moves the text of the wrapped blocks back in front of the live text when the width changed. */
function unwrapIfResized(paragraph, live) {
  if (!wrappedAt.has(paragraph) || widthOf(paragraph) === wrappedAt.get(paragraph)) return;
  const blocks = wrappedBlocksBefore(live);
  keepingSelection(paragraph, () => {
    live.firstChild.insertData(0, blocks.map((block) => block.textContent).join(''));
    blocks.forEach((block) => block.remove());
  });
  forgetWidth(paragraph);
}

function sealFinishedText(paragraph, live) {
  const text = live.firstChild;
  if (text.length <= STREAM_CHUNK_CHARS) return;
  const line = lastLineEnd(text.data);
  if (line > 0) {
    // The wrapped blocks of the open line become part of the block that the
    // line break ends, which holds whatever the width.
    const blocks = wrappedBlocksBefore(live);
    keepingSelection(paragraph, () => {
      const block = el('span', { className: 'message-chunk', text: blocks.map((b) => b.textContent).join('') + text.data.slice(0, line) });
      blocks.forEach((b) => b.remove());
      paragraph.insertBefore(block, live);
      text.deleteData(0, line);
    });
    if (!paragraph.querySelector(':scope > .is-wrapped')) forgetWidth(paragraph);
    return;
  }
  if (RIGHT_TO_LEFT.test(text.data)) return;
  const start = lastWrappedLineStart(text);
  if (start <= 0) return;
  rememberWidth(paragraph);
  keepingSelection(paragraph, () => {
    paragraph.insertBefore(el('span', { className: 'message-chunk is-wrapped', text: text.data.slice(0, start) }), live);
    text.deleteData(0, start);
  });
}

/**
 * Where a block of finished lines may end: just after the line break that
 * ends the last line with text, so blank lines after it stay in the live
 * text. (A block ending in a blank line would copy with one line break too
 * many.) 0 when there is no such line.
 */
function lastLineEnd(text) {
  let end = text.lastIndexOf('\n');
  while (end > 0 && text[end - 1] === '\n') end -= 1;
  return end > 0 ? end + 1 : 0;
}

/**
 * The offset in a laid-out text node where its last line starts, as the
 * browser wrapped it; 0 when the text sits on one line (or cannot be measured).
 */
function lastWrappedLineStart(text) {
  const range = document.createRange();
  if (typeof range.getBoundingClientRect !== 'function') return 0;
  const top = (i) => {
    range.setStart(text, i);
    range.setEnd(text, i + 1);
    return range.getBoundingClientRect().top;
  };
  const last = top(text.length - 1);
  let low = 0;
  let high = text.length - 1;
  // The first character whose line is the last one.
  while (low < high) {
    const middle = (low + high) >> 1;
    if (top(middle) < last - 1) low = middle + 1;
    else high = middle;
  }
  // Never between the halves of a character outside the basic plane.
  const code = text.data.charCodeAt(low);
  return code >= 0xdc00 && code <= 0xdfff ? low - 1 : low;
}

/**
 * Draws (or redraws) a reply's lifecycle indicator and shows its actions by
 * status; the indicator moves only while the reply is `generating`.
 */
export function renderLifecycle(article, lifecycle, generating = false) {
  const bubble = article.querySelector('.message-bubble');
  indicatorOf(article)?.remove();
  const view = lifecycleView(lifecycle, generating);
  article.classList.toggle('is-lifecycle-breathing', view.animated);
  article.dataset.lifecycleStatus = view.status;
  const indicator = el(
    'span',
    {
      className: `generation-lifecycle is-${view.status} ${view.animated ? 'is-breathing' : 'is-terminal'}`,
      dataset: { lifecycleStatus: view.status },
      // A named image, not a live region: starts and ends are announced once
      // by the page's announcer, never each step of a streaming reply.
      attrs: { role: 'img', 'aria-label': view.label },
    },
    [el('i', { className: 'lifecycle-moon', attrs: { 'aria-hidden': 'true' } })],
  );
  const paragraph = textOf(article);
  if (paragraph && !paragraph.hidden) placeIndicator(paragraph, indicator);
  else bubble.append(indicator);
  const actions = bubble.querySelector(':scope > .message-actions');
  if (actions) actions.hidden = !view.actions;
}

function actionButton(action, icon, label, extra = {}) {
  const button = el('button', { className: `message-action message-action-${action}`, type: 'button', dataset: { messageAction: action }, attrs: extra });
  button.append(fragmentFrom(ICONS[icon]), el('span', { text: label }));
  return button;
}

function actionRow(message, visible) {
  const more = el('div', { className: 'message-more-actions', hidden: true }, [
    actionButton('edit', 'edit', 'Edit prompt'),
    actionButton('export', 'download', 'Export answer'),
    actionButton('listen', 'listen', 'Listen'),
    actionButton('share', 'share', 'Share'),
  ]);
  const row = el('div', { className: 'message-actions', hidden: !visible }, [
    actionButton('copy', 'copy', 'Copy', { title: 'Copy response', 'aria-label': 'Copy response' }),
    actionButton('helpful', 'helpful', 'Helpful', { 'aria-pressed': message.feedback === 'helpful' ? 'true' : 'false' }),
    actionButton('retry', 'retry', 'Retry', { title: 'Try again', 'aria-label': 'Try again' }),
    actionButton('more', 'more', 'More', { 'aria-expanded': 'false' }),
    more,
  ]);
  return row;
}

/**
 * Builds a message's element. `view` carries what the state decides: the
 * meta line, whether actions show, and the card to draw.
 * @param {import('../state/types.js').Message} message
 * @param {{ meta: string, showActions: boolean }} view
 */
export function buildMessageElement(message, view) {
  const isReply = message.role === 'assistant';
  const article = el('article', { className: `message ${isReply ? 'assistant' : 'user'}`, dataset: { messageId: message.id } });
  const avatar = el('div', { className: 'message-avatar' });
  if (isReply) avatar.append(el('img', { attrs: { src: 'assets/assistant.svg', alt: '', width: 28, height: 28 } }));
  else avatar.textContent = 'U';
  const bubble = el('div', { className: 'message-bubble' }, [
    el('div', { className: 'message-meta', text: view.meta }),
    el('p', { className: 'message-text', text: message.content ?? '' }),
  ]);
  if (Array.isArray(message.attachments) && message.attachments.length) {
    bubble.append(
      el(
        'div',
        { className: 'message-tools' },
        message.attachments.map((file) => el('button', { className: 'message-file', type: 'button', text: String(file?.name ?? '') })),
      ),
    );
  }
  if (isReply && message.kind !== 'plan_required' && message.kind !== 'error') bubble.append(actionRow(message, view.showActions));
  if (isReply) article.append(avatar, bubble);
  else article.append(bubble, avatar);
  return article;
}

/** Replaces the artifact card; it goes before the action row, or at the end of the bubble. */
export function renderArtifact(bubble, artifact) {
  bubble.querySelector(':scope > .artifact-card')?.remove();
  if (!artifact) return;
  const sources = Array.isArray(artifact.sources) ? artifact.sources : [];
  const actions = ['preview', 'revise', 'download', 'share'];
  const labels = { preview: 'Preview', revise: 'Revise', download: 'Download', share: 'Share' };
  const card = el('section', { className: 'artifact-card', dataset: { artifactType: artifact.type } }, [
    el('div', { className: 'artifact-head' }, [
      el('span', { className: 'artifact-type', text: artifact.type }),
      el('strong', { className: 'artifact-title', text: artifact.title }),
      el('small', { className: 'artifact-version', text: `v${artifact.version} / Local draft` }),
    ]),
    el('p', { className: 'artifact-summary', text: artifact.summary }),
    el('div', { className: 'artifact-sources', hidden: sources.length === 0 }, sources.map((s) => el('span', { text: s }))),
    el('small', { className: 'artifact-boundary', text: artifact.boundary }),
    el(
      'div',
      { className: 'artifact-actions' },
      actions.map((action) => {
        const button = el('button', { className: 'artifact-action', type: 'button', dataset: { artifactAction: action } });
        button.append(fragmentFrom(ICONS[action === 'download' ? 'download' : action]), el('span', { text: labels[action] }));
        return button;
      }),
    ),
  ]);
  const row = bubble.querySelector(':scope > .message-actions');
  bubble.insertBefore(card, row || null);
}

function replaceCard(bubble, card) {
  bubble.querySelector(':scope > .message-actions')?.remove();
  const paragraph = bubble.querySelector(':scope > .message-text');
  if (paragraph) paragraph.hidden = true;
  bubble.querySelector(':scope > .request-error-card, :scope > .plan-required-card')?.remove();
  const meta = bubble.querySelector(':scope > .message-meta');
  bubble.insertBefore(card, meta ? meta.nextSibling : bubble.firstChild);
}

/** The error card: title, body and a "Try again" button, in place of the text. */
export function renderErrorContent(bubble, message) {
  bubble.classList.add('is-error');
  replaceCard(
    bubble,
    // An alert, so a screen reader finds the card as the reply's outcome; the
    // failure is also announced through the live region when it happens.
    el('div', { className: 'request-error-card', attrs: { role: 'alert' } }, [
      el('strong', { text: message.errorTitle || 'The request did not finish' }),
      el('p', { text: message.content || 'Check the connection and try again.' }),
      el('button', { className: 'secondary-dialog-button request-error-retry', type: 'button', text: 'Try again', dataset: { messageAction: 'retry' } }),
    ]),
  );
}

/** The plan-required card: the copy, "View plans" and, signed out, "Login". */
export function renderPlanRequiredContent(bubble, pricingPath, copy, showLogin) {
  bubble.classList.add('is-plan-required');
  const href = String(pricingPath || '').replace(/"/g, '') || '/pricing/';
  const actions = el('div', { className: 'plan-required-actions' }, [
    el('a', { className: 'plan-required-plans', text: 'View plans', attrs: { href } }),
  ]);
  if (showLogin) {
    actions.append(el('button', { className: 'plan-required-login', type: 'button', text: 'Login', attrs: { 'data-plan-required-login': '' } }));
  }
  replaceCard(
    bubble,
    el('div', { className: 'plan-required-card' }, [el('strong', { text: 'Plan required' }), el('p', { text: copy }), actions]),
  );
}

/**
 * Closes every open "More" row of the replies; focus inside a closed row goes
 * back to its "More" button. Returns whether a row was open.
 */
export function closeMoreRows() {
  let closed = false;
  for (const group of document.querySelectorAll('.message-more-actions:not([hidden])')) {
    const button = group.parentElement.querySelector('[data-message-action="more"]');
    const hadFocus = group.contains(document.activeElement);
    group.hidden = true;
    button?.setAttribute('aria-expanded', 'false');
    if (hadFocus) button?.focus();
    closed = true;
  }
  return closed;
}
