// Chat journeys in chromium against the loopback stand-in: a prompt streams
// to "Complete", a stop while streaming, each failure card, the plan card,
// quota notices, human verification and refused storage.
import { test, describe, before, after, beforeEach, afterEach } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import assert from 'node:assert/strict';
import { startStandIn } from '../../support/standin.mjs';
import { WORKSPACE_ROUTES, chatAnswers } from '../support/answers.mjs';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus, eventsNamed, stored } from '../support/browser.mjs';

let server;
let browser;
let session;

before(async () => {
  server = await startStandIn({ siteDir: siteDir(), routes: WORKSPACE_ROUTES });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});
beforeEach(() => server.reset());
afterEach(async () => {
  const errors = session?.errors || [];
  await session?.context.close();
  session = null;
  assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
});

async function open(options = {}, query = '') {
  session = await openPage(browser, options);
  await openWorkspace(session.page, server.origin, query);
  return session.page;
}

const lastReply = (page) => page.locator('.message.assistant').last();
/** The chat request bodies the stand-in received, in order. */
const chatRequests = () => server.calls('/api/chat').map((r) => r.json);

describe('send and stream', () => {
  test('a prompt streams into a reply that ends "Complete", and both are stored', async () => {
    server.route('POST /api/chat', chatAnswers.stream(['Hello', ', ', 'world', '.'], { delayMs: 20, meta: { model: 'ruva-v4.6' } }));
    const page = await open();
    await sendPrompt(page, '  Plan my week  ');
    assert.equal(await lastReplyStatus(page), 'complete');

    assert.equal(await lastReply(page).locator('.message-text').textContent(), 'Hello, world. ');
    assert.equal(await lastReply(page).locator('.generation-lifecycle').getAttribute('aria-label'), 'Complete');
    assert.ok(await lastReply(page).locator('.message-actions').isVisible());
    assert.equal(await page.inputValue('#prompt'), '');
    assert.equal(await page.getAttribute('.send-button', 'aria-label'), 'Send prompt');
    assert.ok(await page.locator('.app-shell.chat-started').count());

    const [body] = chatRequests();
    assert.deepEqual(body.messages, [{ role: 'user', content: 'Plan my week' }]);
    assert.equal(body.stream, true);
    assert.equal(body.turnstileToken, '');

    const chats = await stored(page, '.chats');
    assert.equal(chats.length, 1);
    assert.equal(chats[0].title, 'Plan my week');
    assert.equal(chats[0].messages[1].content, 'Hello, world.');
    assert.equal(chats[0].messages[1].model, 'ruva-v4.6', 'the meta packet replaced the model');
    assert.deepEqual(chats[0].messages[1].lifecycle, { status: 'complete', label: 'Complete' });
    assert.equal((await eventsNamed(page, 'chat_response_complete')).length, 1);
  });

  // Long answers of every shape are sealed into blocks while they stream, so
  // layout stays bounded; while streaming they must wrap exactly as the same
  // text drawn whole (also after the width changes), and once finished they
  // are drawn whole and select, copy and read as any stored reply.
  const HAN = '我们研究了这个问题的背景，并且整理出一份详细的报告。';
  for (const [what, pieces, sealedAs] of [
    ['a multi-line answer', (() => {
      const lines = Array.from({ length: 120 }, (_, i) => `Line ${i}: ${'some streamed words '.repeat(4 + (i % 5))}\n`);
      lines.splice(10, 0, '\n', '\n');
      return lines;
    })(), '.message-chunk:not(.is-wrapped)'],
    ['one paragraph without a line break', Array.from({ length: 900 }, (_, i) => `word${i % 9} streamed `), '.message-chunk.is-wrapped'],
    ['text without spaces or line breaks', Array.from({ length: 1200 }, (_, i) => HAN.slice(i % 20, (i % 20) + 6)), '.message-chunk.is-wrapped'],
  ]) {
    test(`${what} wraps as the text drawn whole while it streams, and is drawn whole when finished`, async () => {
      let release;
      const until = new Promise((resolve) => { release = resolve; });
      const before = Math.floor(pieces.length * 0.75);
      // Paced so the text arrives over many frames, as a real answer does.
      server.route('POST /api/chat', chatAnswers.stream(pieces, { delayMs: 4, pause: { before, until } }));
      const page = await open();
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
      await sendPrompt(page, 'Long answer please');
      const shown = pieces.slice(0, before).join('').length;
      await page.waitForFunction((n) => [...document.querySelectorAll('.message.assistant .message-text')].pop().textContent.length >= n, shown);

      // Page helpers: where every 37th character sits (the wrapping), and a copy of the text drawn whole.
      await page.evaluate(() => {
        window.__reply = () => [...document.querySelectorAll('.message.assistant .message-text')].pop();
        window.__places = (node) => {
          const box = node.getBoundingClientRect();
          const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
          const out = [];
          let seen = 0;
          for (let text = walker.nextNode(); text; text = walker.nextNode()) {
            for (let i = (37 - (seen % 37)) % 37; i < text.length; i += 37) {
              const range = document.createRange();
              range.setStart(text, i);
              range.setEnd(text, i + 1);
              const r = range.getBoundingClientRect();
              out.push(`${Math.round(r.left - box.left)},${Math.round(r.top - box.top)}`);
            }
            seen += text.length;
          }
          return out;
        };
        window.__compare = (selector) => {
          const p = window.__reply();
          const whole = p.cloneNode(true);
          const mark = whole.querySelector('.generation-lifecycle');
          whole.replaceChildren(document.createTextNode(p.textContent.replace(/ $/, '')), ' ', mark);
          p.after(whole);
          const result = {
            sealed: p.querySelectorAll(selector).length,
            height: p.getBoundingClientRect().height === whole.getBoundingClientRect().height,
            places: JSON.stringify(window.__places(p)) === JSON.stringify(window.__places(whole)),
          };
          whole.remove();
          return result;
        };
      });
      const streaming = await page.evaluate((selector) => window.__compare(selector), sealedAs);
      assert.ok(streaming.sealed >= 2, `sealed blocks: ${streaming.sealed}`);
      assert.deepEqual({ height: streaming.height, places: streaming.places }, { height: true, places: true });

      // A narrower window: the text rewraps as the whole text does.
      await page.setViewportSize({ width: 1000, height: 860 });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const narrower = await page.evaluate(() => window.__compare('.message-chunk'));
      assert.deepEqual({ height: narrower.height, places: narrower.places }, { height: true, places: true }, 'after the width changed');

      // A selection made while the reply streams keeps its text when the reply is finished.
      const selected = await page.evaluate(() => {
        const text = document.createTreeWalker(window.__reply(), NodeFilter.SHOW_TEXT).nextNode();
        getSelection().setBaseAndExtent(text, 5, text, 60);
        return getSelection().toString();
      });
      release();
      await lastReplyStatus(page);
      const finished = await page.evaluate(() => ({
        selection: getSelection().toString(),
        parts: [...window.__reply().childNodes].map((n) => (n.nodeType === 3 ? 'text' : n.className)),
      }));
      assert.equal(finished.selection, selected);
      assert.deepEqual(finished.parts, ['text', 'text', 'generation-lifecycle is-complete is-terminal'], 'drawn whole');
      assert.equal((await stored(page, '.chats'))[0].messages[1].content, pieces.join(''));

      // It copies and reads as the same reply drawn again from storage.
      const reads = async () => {
        const reply = page.locator('.message.assistant .message-text').last();
        await reply.selectText();
        await page.keyboard.press('Control+C');
        return {
          clipboard: await page.evaluate(() => navigator.clipboard.readText()),
          innerText: await reply.evaluate((p) => p.innerText),
          accessible: await reply.ariaSnapshot(),
        };
      };
      const streamed = await reads();
      await page.reload();
      await page.waitForFunction(() => window.__ruva5Diagnostics && window.__ruva5Diagnostics.booted === true);
      assert.deepEqual(await reads(), streamed);
      assert.ok(streamed.clipboard.startsWith(pieces.join('').slice(0, 200)));
    });
  }

  test('the lifecycle passes planning and working while the answer streams', async () => {
    server.route('POST /api/chat', chatAnswers.stream(['a', 'b', 'c', 'd', 'e'], { delayMs: 120 }));
    const page = await open();
    await page.evaluate(() => {
      window.__statuses = [];
      new MutationObserver(() => {
        const last = [...document.querySelectorAll('.message.assistant')].pop();
        const status = last && last.dataset.lifecycleStatus;
        if (status && window.__statuses.at(-1) !== status) window.__statuses.push(status);
      }).observe(document.querySelector('#messages'), { subtree: true, attributes: true, childList: true });
    });
    await page.click('.quick-chip[data-mode="research"]');
    await sendPrompt(page, 'Sources on tides');
    assert.equal(await lastReplyStatus(page), 'complete');
    const statuses = await page.evaluate(() => window.__statuses);
    assert.deepEqual(statuses.filter((s) => s !== 'reviewing'), ['queued', 'planning', 'working', 'complete']);
    assert.equal(await lastReply(page).locator('.artifact-card[data-artifact-type="Report"]').count(), 1);
    assert.deepEqual(await lastReply(page).locator('.artifact-sources span').allTextContents(), ['Web requested', 'Files enabled', 'This chat']);
  });

  test('a second prompt carries the conversation; retry sends the prompt again', async () => {
    const page = await open();
    await sendPrompt(page, 'First');
    await lastReplyStatus(page);
    await sendPrompt(page, 'Second');
    await page.waitForFunction(() => document.querySelectorAll('.message.assistant .generation-lifecycle.is-complete').length === 2);
    assert.deepEqual(chatRequests()[1].messages.map((m) => m.content), ['First', 'Hello from the stand-in.', 'Second']);
    await lastReply(page).locator('[data-message-action="retry"]').click();
    await page.waitForFunction(() => document.querySelectorAll('.message.assistant .generation-lifecycle.is-complete').length === 3);
    assert.equal(chatRequests()[2].messages.at(-1).content, 'Second');
  });

  test('an empty stream completes with the fallback text; an error packet replaces the text', async () => {
    server.route('POST /api/chat', chatAnswers.raw(['data: [DONE]\n\n']));
    const page = await open();
    await sendPrompt(page, 'Say nothing');
    await lastReplyStatus(page);
    assert.equal((await lastReply(page).locator('.message-text').textContent()).trim(), 'I am ready. Try adding more detail so I can produce a useful result.');

    server.route('POST /api/chat', chatAnswers.raw(['event: token\ndata: "partial"\n\n', 'event: error\ndata: {"message":"Upstream refused."}\n\n']));
    await sendPrompt(page, 'Try again');
    await page.waitForFunction(() => document.querySelectorAll('.generation-lifecycle.is-complete').length === 2);
    assert.equal((await lastReply(page).locator('.message-text').textContent()).trim(), 'Upstream refused.');
  });
});

describe('stop while streaming', () => {
  test('Enter while busy stops the reply and reports "chat_stopped" twice', async () => {
    server.route('POST /api/chat', chatAnswers.hang('Thinking about'));
    const page = await open();
    await sendPrompt(page, 'A long job');
    await page.waitForSelector('.message.assistant[data-lifecycle-status="working"]');
    assert.equal(await page.getAttribute('.send-button', 'aria-label'), 'Stop generation');
    assert.ok(await page.locator('.send-button.is-busy').count());
    await page.press('#prompt', 'Enter');
    assert.equal(await lastReplyStatus(page), 'stopped');
    assert.equal((await lastReply(page).locator('.message-text').textContent()).trim(), 'Generation stopped. You can edit the prompt or try again.');
    assert.equal(await lastReply(page).locator('.generation-lifecycle').getAttribute('aria-label'), 'By you');
    const stops = await eventsNamed(page, 'chat_stopped');
    assert.deepEqual(stops.map((e) => e.metadata.reason), ['busy_submit', 'abort']);
    assert.equal((await stored(page, '.chats'))[0].messages[1].lifecycle.status, 'stopped');
    assert.equal(await page.getAttribute('.send-button', 'aria-label'), 'Send prompt');
  });
});

describe('screen readers while streaming', () => {
  // What the page's announcer says, in order, recorded outside the page.
  const RECORD_ANNOUNCEMENTS = `
    window.__spoken = [];
    document.addEventListener('DOMContentLoaded', () => {
      const region = document.querySelector('[data-announcer]');
      new MutationObserver(() => { if (region.textContent) window.__spoken.push(region.textContent); })
        .observe(region, { childList: true, characterData: true, subtree: true });
    });`;
  const later = (answer) => async () => {
    await sleep(300);
    return answer;
  };

  for (const [name, answer, stop, spoken] of [
    ['complete', chatAnswers.stream(['One', ' two', ' three', ' four.'], { delayMs: 60 }), false, ['Reply started', 'Reply complete']],
    ['stopped', chatAnswers.hang('Thinking'), true, ['Reply started', 'Reply stopped']],
    ['failed', later({ status: 500, json: {} }), false, ['Reply started', /^Service is unavailable\. /]],
    ['plan required', later({ status: 402 }), false, ['Reply started', /^Plan required\. Choose a plan/]],
  ]) {
    test(`${name}: the start and the end are announced once, no piece of the reply, and no live region among the replies but the error card`, async () => {
      server.route('POST /api/chat', answer);
      const page = await open({ initScripts: [RECORD_ANNOUNCEMENTS] });
      await sendPrompt(page, `Announce ${name}`);
      if (stop) {
        await page.waitForSelector('.message.assistant[data-lifecycle-status="working"]');
        await page.press('#prompt', 'Enter');
      }
      await lastReplyStatus(page);
      await page.waitForFunction((n) => window.__spoken.length >= n, spoken.length);
      await sleep(200);
      const heard = await page.evaluate(() => window.__spoken);
      assert.equal(heard.length, spoken.length, heard.join(' | '));
      spoken.forEach((want, i) => (typeof want === 'string' ? assert.equal(heard[i], want) : assert.match(heard[i], want)));
      const live = await page.locator('.message-list').evaluate((node) =>
        [node, ...node.querySelectorAll('*')]
          .filter((n) => n.hasAttribute('aria-live') || /^(status|alert|log|marquee|timer)$/.test(n.getAttribute('role') || ''))
          .map((n) => `${n.className} ${n.getAttribute('role')}`));
      assert.deepEqual(live, name === 'failed' ? ['request-error-card alert'] : []);
    });
  }
});

describe('failure cards', () => {
  for (const [name, answer, title, label] of [
    ['401', chatAnswers.status(401, { error: 'Sign in first' }), 'Sign-in required', 'Sign in to continue'],
    ['browser check', chatAnswers.status(403, { turnstileRequired: true }), 'Browser check needed', 'Retry'],
    ['403', chatAnswers.status(403, {}), 'Permission required', 'Review permissions'],
    ['anonymous limit', chatAnswers.status(429, { rateLimited: true }), 'Trial limit reached', 'Limit reached'],
    ['429', chatAnswers.status(429, {}), 'Request limit reached', 'Try again shortly'],
    ['503 with the allowance released', chatAnswers.status(503, { guestCreditReleased: true }), 'Service is unavailable', 'Service unavailable'],
    ['400 with a text body', chatAnswers.status(400, 'not json'), 'The request did not finish', 'Needs attention'],
    ['stream cut mid-answer', chatAnswers.broken('Partial'), 'Connection interrupted', 'Offline'],
  ]) {
    test(name, async () => {
      server.route('POST /api/chat', answer);
      const page = await open();
      await sendPrompt(page, `Case ${name}`);
      assert.equal(await lastReplyStatus(page), 'failed');
      const card = lastReply(page).locator('.request-error-card');
      assert.equal(await card.locator('strong').textContent(), title);
      assert.equal(await card.getAttribute('role'), 'alert');
      const spoken = `${title}. ${await card.locator('p').textContent()}`;
      await page.waitForFunction((t) => document.querySelector('[data-announcer]').textContent === t, spoken);
      assert.equal(await lastReply(page).locator('.generation-lifecycle').getAttribute('aria-label'), label);
      assert.equal(await lastReply(page).locator('.message-actions').count(), 0);
      assert.equal(await page.locator('.toast').textContent(), `${title}. ${await card.locator('p').textContent()}`);
      if (name === '400 with a text body') assert.equal(await card.locator('p').textContent(), 'The model request failed.');
      if (name.startsWith('503')) assert.match(await card.locator('p').textContent(), /allowance was not used/);
      const failed = await eventsNamed(page, 'chat_response_failed');
      assert.equal(failed.length, 1);
      assert.equal(failed[0].metadata.error, title);
      assert.equal('status' in failed[0].metadata, name !== 'stream cut mid-answer');
    });
  }

  test('an error card survives a reload and its "Try again" sends the prompt again', async () => {
    server.route('POST /api/chat', chatAnswers.status(500, {}));
    const page = await open();
    await sendPrompt(page, 'Keep me');
    await lastReplyStatus(page);
    server.route('POST /api/chat', chatAnswers.stream(['Recovered']));
    await page.reload();
    await page.waitForFunction(() => window.__ruva5Diagnostics.booted);
    assert.equal(await lastReply(page).locator('.request-error-card strong').textContent(), 'Service is unavailable');
    await lastReply(page).locator('.request-error-card button').click();
    await page.waitForSelector('.generation-lifecycle.is-complete');
    assert.equal(chatRequests().at(-1).messages.at(-1).content, 'Keep me');
  });
});

describe('plan required', () => {
  test('402 without a body links to /pricing/ and offers Login when signed out', async () => {
    server.route('POST /api/chat', { status: 402 });
    const page = await open();
    await sendPrompt(page, 'Premium please');
    assert.equal(await lastReplyStatus(page), 'blocked');
    const card = lastReply(page).locator('.plan-required-card');
    assert.equal(await card.locator('.plan-required-plans').getAttribute('href'), '/pricing/');
    assert.equal(await card.locator('p').textContent(), 'Choose a plan to continue, or log in for more free quota.');
    assert.equal(await card.locator('[data-plan-required-login]').count(), 1);
    assert.equal(await lastReply(page).locator('.generation-lifecycle').getAttribute('aria-label'), 'Choose a plan to continue');
    assert.equal((await eventsNamed(page, 'plan_required')).length, 1);
  });

  test('paymentRequired for a signed-in account uses its pricing path and no Login', async () => {
    server.route('GET /api/auth/session', { json: { authenticated: true, googleConfigured: true, user: { name: 'Ada' }, billing: { active: false } } });
    server.route('POST /api/chat', chatAnswers.status(403, { paymentRequired: 1, trialExhausted: true, pricingPath: '/pricing/#orlen' }));
    const page = await open();
    await page.waitForFunction(() => document.querySelector('[data-auth-label]').textContent === 'Ada');
    await sendPrompt(page, 'More please');
    await lastReplyStatus(page);
    const card = lastReply(page).locator('.plan-required-card');
    assert.equal(await card.locator('.plan-required-plans').getAttribute('href'), '/pricing/#orlen');
    assert.equal(await card.locator('p').textContent(), 'Choose a corvix plan to continue.');
    assert.equal(await card.locator('[data-plan-required-login]').count(), 0);
  });
});

describe('quota notices', () => {
  test('the last applicable count stays visible', async () => {
    server.route('POST /api/chat', chatAnswers.stream(['ok'], { headers: { 'X-Corvix-Guest-Remaining': '2', 'X-Ruva5-Account-Remaining': '1' } }));
    const page = await open();
    await sendPrompt(page, 'Count me');
    await lastReplyStatus(page);
    assert.deepEqual(await page.locator('.toast').allTextContents(), ['1 account message remaining.']);
  });
});

describe('human verification', () => {
  const withTurnstile = { json: { configured: true, defaultModel: 'ruva-v5', turnstile: { enabled: true, siteKey: 'site-key' } } };

  test('an anonymous send carries a fresh token, each used once; typing warms the next', async () => {
    server.route('GET /api/runtime', withTurnstile);
    const page = await open();
    await page.focus('#prompt');
    await page.waitForFunction(() => window.__ruva5Diagnostics.turnstileWarmed === true);
    await sendPrompt(page, 'Verified hello');
    await lastReplyStatus(page);
    assert.equal(chatRequests()[0].turnstileToken, 'token-1');
    await page.waitForFunction(() => window.__turnstileChallenges >= 2);
    await sendPrompt(page, 'Again');
    await page.waitForFunction(() => document.querySelectorAll('.generation-lifecycle.is-complete').length === 2);
    assert.equal(chatRequests()[1].turnstileToken, 'token-2');
    assert.equal(await page.evaluate(() => document.querySelectorAll('script[src*="challenges.cloudflare.com"]').length), 1);
  });

  test('an unreachable verification script fails the send before anything is posted', async () => {
    server.route('GET /api/runtime', withTurnstile);
    const page = await open({ turnstile: 'unreachable' });
    await sendPrompt(page, 'Blocked');
    assert.equal(await lastReplyStatus(page), 'failed');
    const card = lastReply(page).locator('.request-error-card');
    assert.equal(await card.locator('strong').textContent(), 'The request did not finish');
    assert.equal(await card.locator('p').textContent(), 'The browser check could not load.');
    assert.equal(chatRequests().length, 0);
  });

  test('a widget error shows "Browser check needed"', async () => {
    server.route('GET /api/runtime', withTurnstile);
    const page = await open({ initScripts: ['window.__turnstileTokens = [];'] });
    await sendPrompt(page, 'No token');
    await lastReplyStatus(page);
    assert.equal(await lastReply(page).locator('.request-error-card strong').textContent(), 'Browser check needed');
    assert.equal(chatRequests().length, 0);
  });

  test('signed in: no token and no script', async () => {
    server.route('GET /api/runtime', withTurnstile);
    server.route('GET /api/auth/session', { json: { authenticated: true, googleConfigured: true, user: { email: 'a@b.test' } } });
    const page = await open();
    await page.waitForFunction(() => document.querySelector('[data-auth-label]').textContent === 'a@b.test');
    await sendPrompt(page, 'Member');
    await lastReplyStatus(page);
    assert.equal(chatRequests()[0].turnstileToken, '');
    assert.equal(await page.evaluate(() => document.querySelectorAll('script[src*="challenges.cloudflare.com"]').length), 0);
  });
});

describe('storage the browser refuses', () => {
  test('the chat keeps working, the user is told once, the stored chats stay intact', async () => {
    const page = await open();
    await sendPrompt(page, 'Stored first');
    await lastReplyStatus(page);
    const before = await stored(page, '.chats');
    await page.evaluate(() => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = function setItem(key, value) {
        if (String(value).length > 20) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return original.call(this, key, value);
      };
      window.__toasts = [];
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.classList && n.classList.contains('toast')) window.__toasts.push(n.textContent);
      }).observe(document.body, { childList: true });
    });
    await sendPrompt(page, 'Not stored');
    await page.waitForFunction(() => document.querySelectorAll('.generation-lifecycle.is-complete').length === 2);
    await page.fill('#prompt', 'typing more');
    const toasts = await page.evaluate(() => window.__toasts);
    assert.equal(toasts.filter((t) => /refused to save/.test(t)).length, 1);
    assert.equal(await page.locator('.message').count(), 4, 'the in-memory chat is all on screen');
    assert.deepEqual(await stored(page, '.chats'), before);
  });
});
