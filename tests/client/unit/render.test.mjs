// Drawing replies: the lifecycle mark stays at the tail of the text, streamed
// text is written once per frame as an append, cards replace the text, and
// text from data never becomes markup.
import { setBody, nextFrame } from '../support/dom-env.mjs';
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { collectRefs } from '../../../client/views/refs.js';
import {
  buildMessageElement, renderLifecycle, setMessageText, appendMessageText, settleMessageText, messageList, renderErrorContent,
  renderPlanRequiredContent,
} from '../../../client/views/messages.js';
import { createReplyWriter } from '../../../client/controllers/stream.js';

function drawReply(content = '', lifecycle = { status: 'queued', label: 'Contacting model service' }) {
  const message = { id: `msg-${Math.random().toString(36).slice(2)}`, role: 'assistant', content, lifecycle };
  const article = buildMessageElement(message, { meta: 'V5 / Agent', showActions: false });
  messageList().append(article);
  renderLifecycle(article, lifecycle, true);
  return { message, article, paragraph: article.querySelector('.message-text') };
}

/** The paragraph's children as short tokens: text, live and sealed text, the separator, the mark. */
function shape(paragraph) {
  return [...paragraph.childNodes].map((node) => {
    if (node.nodeType === 3) return node.data === ' ' ? '␣' : `"${node.data}"`;
    if (node.classList.contains('generation-lifecycle')) return 'mark';
    if (node.classList.contains('message-stream')) return `live"${node.textContent}"`;
    if (node.classList.contains('message-chunk')) return `sealed(${node.textContent.length})`;
    return node.tagName;
  });
}

beforeEach(() => {
  setBody('<div id="messages"></div>');
  collectRefs(document);
});

describe('lifecycle mark at the tail', () => {
  test('empty reply holds only the mark; text goes before it with one space', () => {
    const { article, paragraph } = drawReply();
    assert.deepEqual(shape(paragraph), ['mark']);
    appendMessageText(article, 'Hel', 'Hel');
    appendMessageText(article, 'lo', 'Hello');
    assert.deepEqual(shape(paragraph), ['live"Hello"', '␣', 'mark']);
    setMessageText(article, 'Replaced  \n');
    assert.deepEqual(shape(paragraph), ['"Replaced  \n"', '␣', 'mark']);
    setMessageText(article, '   ');
    assert.deepEqual(shape(paragraph), ['mark']);
  });

  test('redrawing the mark moves it, sets classes and shows actions by status', () => {
    const { article, paragraph } = drawReply('Done');
    assert.ok(article.classList.contains('is-lifecycle-breathing'));
    renderLifecycle(article, { status: 'complete', label: 'Complete' }, true);
    const marks = article.querySelectorAll('.generation-lifecycle');
    assert.equal(marks.length, 1);
    assert.equal(marks[0].className, 'generation-lifecycle is-complete is-terminal');
    assert.equal(marks[0].getAttribute('aria-label'), 'Complete');
    assert.equal(marks[0].getAttribute('aria-live'), null, 'each redrawn step would be read out');
    assert.equal(marks[0].getAttribute('role'), 'img');
    assert.equal(article.dataset.lifecycleStatus, 'complete');
    assert.ok(!article.classList.contains('is-lifecycle-breathing'));
    assert.deepEqual(shape(paragraph), ['"Done"', '␣', 'mark']);
  });

  test('finished lines are sealed into blocks; the text reads the same', () => {
    const { article, paragraph } = drawReply();
    const line = `${'word '.repeat(30)}\n`;
    let text = '';
    for (let i = 0; i < 40; i += 1) {
      text += line;
      appendMessageText(article, line, text);
    }
    appendMessageText(article, 'and the last line', (text += 'and the last line'));
    const parts = shape(paragraph);
    assert.ok(parts.filter((p) => p.startsWith('sealed')).length >= 3, parts.join(' '));
    assert.deepEqual(parts.slice(-3), ['live"' + paragraph.querySelector('.message-stream').textContent + '"', '␣', 'mark']);
    assert.ok(paragraph.querySelector('.message-stream').textContent.length <= 1200 + line.length);
    assert.equal(paragraph.textContent, `${text} `);
    assert.ok([...paragraph.querySelectorAll('.message-chunk')].every((c) => c.textContent.endsWith('\n')));
  });

  test('a block ends after the last line with text; blank lines after it stay live', () => {
    const { article, paragraph } = drawReply();
    const lines = `${'word '.repeat(30)}\n`.repeat(10);
    appendMessageText(article, lines, lines);
    appendMessageText(article, '\n\nnext', `${lines}\n\nnext`);
    const block = paragraph.querySelector('.message-chunk');
    assert.equal(block.textContent, lines);
    assert.equal(paragraph.querySelector('.message-stream').textContent, '\n\nnext');
  });

  test('a finished reply is drawn whole; a selection inside it keeps its text', () => {
    const { article, paragraph } = drawReply();
    const line = `${'word '.repeat(30)}\n`;
    let text = '';
    for (let i = 0; i < 40; i += 1) appendMessageText(article, line, (text += line));
    assert.ok(paragraph.querySelectorAll('.message-chunk').length >= 3);
    const [first, second] = paragraph.querySelectorAll('.message-chunk');
    getSelection().setBaseAndExtent(first.firstChild, 20, second.firstChild, 7);
    const selected = getSelection().toString();
    settleMessageText(article, text);
    assert.deepEqual(shape(paragraph), [`"${text}"`, '␣', 'mark']);
    assert.equal(getSelection().toString(), selected);
  });

  test('reply text that looks like markup stays text', () => {
    const { article, paragraph } = drawReply();
    appendMessageText(article, '<img src=x onerror="globalThis.hit=1">', '<img src=x onerror="globalThis.hit=1">');
    setMessageText(article, '<b>bold</b>');
    assert.equal(paragraph.querySelector('img, b'), null);
    assert.equal(paragraph.textContent, '<b>bold</b> ');
  });
});

describe('streamed text', () => {
  test('many pieces in one frame make one DOM write, and pieces never rewrite earlier text', async () => {
    const { message, paragraph } = drawReply();
    const writes = [];
    const observer = new window.MutationObserver((records) => writes.push(...records));
    observer.observe(paragraph, { characterData: true, childList: true, subtree: true, characterDataOldValue: true });

    const writer = createReplyWriter(message);
    for (let i = 0; i < 200; i += 1) writer.append(`w${i} `);
    assert.equal(paragraph.textContent.trim(), '', 'nothing is written before the frame');
    await nextFrame();
    await Promise.resolve();
    const afterFirst = writes.length;
    assert.ok(afterFirst <= 4, `one frame wrote ${afterFirst} records`);

    const live = paragraph.querySelector('.message-stream').firstChild;
    const before = live.data.length;
    writer.append('tail');
    await nextFrame();
    await Promise.resolve();
    const appended = writes.slice(afterFirst).filter((r) => r.type === 'characterData');
    assert.equal(appended.length, 1);
    assert.equal(appended[0].target, live);
    assert.equal(appended[0].oldValue.length, before, 'the existing text node was extended, not replaced');
    assert.equal(message.content, `${Array.from({ length: 200 }, (_, i) => `w${i} `).join('')}tail`);
    observer.disconnect();
  });

  test('a reply drawn again while it streams shows its text once', async () => {
    const { message, article } = drawReply();
    const writer = createReplyWriter(message);
    writer.append('one ');
    await nextFrame();
    writer.append('two ');
    // The chat is drawn again before the frame: the new element has all text so far.
    const again = buildMessageElement(message, { meta: '', showActions: false });
    article.replaceWith(again);
    renderLifecycle(again, message.lifecycle, true);
    writer.append('three');
    writer.flush();
    assert.equal(again.querySelector('.message-text').textContent, 'one two three ');
  });

  test('replace drops pending pieces; flush writes them now', async () => {
    const { message, paragraph } = drawReply();
    const writer = createReplyWriter(message);
    writer.append('lost');
    writer.replace('The model request failed.');
    await nextFrame();
    assert.equal(paragraph.textContent, 'The model request failed. ');
    writer.append(' more');
    writer.flush();
    assert.equal(paragraph.textContent, 'The model request failed. more ');
    assert.equal(message.content, 'The model request failed. more');
  });
});

describe('cards', () => {
  test('error card replaces the text and the actions', () => {
    const message = { id: 'msg-e', role: 'assistant', content: 'Wait a moment.', errorTitle: 'Request limit reached', kind: 'error' };
    const article = buildMessageElement({ ...message, kind: undefined }, { meta: '', showActions: true });
    messageList().append(article);
    const bubble = article.querySelector('.message-bubble');
    renderErrorContent(bubble, message);
    renderErrorContent(bubble, message);
    assert.equal(bubble.querySelectorAll('.request-error-card').length, 1);
    assert.equal(bubble.querySelector('.message-actions'), null);
    assert.ok(bubble.querySelector('.message-text').hidden);
    assert.equal(bubble.querySelector('.request-error-card').getAttribute('role'), 'alert');
    assert.equal(bubble.querySelector('.request-error-card strong').textContent, 'Request limit reached');
    assert.equal(bubble.querySelector('[data-message-action="retry"]').textContent, 'Try again');
  });

  for (const [name, path, login, href] of [
    ['signed out, quotes removed', '/pricing/"onmouseover="x', true, '/pricing/onmouseover=x'],
    ['signed in, empty path', '', false, '/pricing/'],
  ]) {
    test(`plan-required card: ${name}`, () => {
      const article = buildMessageElement({ id: 'msg-p', role: 'assistant', content: '' }, { meta: '', showActions: false });
      messageList().append(article);
      const bubble = article.querySelector('.message-bubble');
      renderPlanRequiredContent(bubble, path, 'copy', login);
      assert.ok(bubble.classList.contains('is-plan-required'));
      assert.equal(bubble.querySelector('.plan-required-plans').getAttribute('href'), href);
      assert.equal(!!bubble.querySelector('[data-plan-required-login]'), login);
    });
  }
});
