// Motion on the workspace page, in chromium against the loopback stand-in: an
// idle page runs no endless animation and settles to drawing nothing; the
// plan meter breathes a few times after each change and only while someone
// is looking; a reply's lifecycle marks move only while it generates.
import { test, describe, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn } from '../../support/standin.mjs';
import { WORKSPACE_ROUTES, chatAnswers } from '../support/answers.mjs';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus, storageKey } from '../support/browser.mjs';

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

async function open(options = {}) {
  session = await openPage(browser, options);
  await openWorkspace(session.page, server.origin);
  return session.page;
}

/** Running animations that never end, named with their element. */
const endless = (page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.playState === 'running' && a.effect.getComputedTiming().iterations === Infinity)
      .map((a) => `${a.animationName} on ${a.effect.target.className || a.effect.target.localName}`));

const running = (page) => page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.animationName));

/** The play states of the plan meter's animations, and whether the client paused them. */
const meter = (page) =>
  page.evaluate(() => {
    const node = document.querySelector('[data-plan-meter]');
    return { paused: node.classList.contains('is-breath-paused'), states: node.getAnimations({ subtree: true }).map((a) => a.playState) };
  });

/** Runs every animation of the page `rate` times faster (or slower), as the developer tools can. */
async function animationRate(page, rate) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Animation.enable');
  await cdp.send('Animation.setPlaybackRate', { playbackRate: rate });
}

// A chat whose reply was still waiting for the service when its page closed.
const INTERRUPTED_REPLY = `
  localStorage.setItem(${JSON.stringify(storageKey('.chats'))}, JSON.stringify([{ id: 'chat-a-aaaaa', title: 'Old', pinned: false,
    archived: false, createdAt: 1, updatedAt: 1, messages: [
      { id: 'msg-1', role: 'user', content: 'Earlier' },
      { id: 'msg-2', role: 'assistant', content: '', model: 'ruva-v5', mode: 'agent', lifecycle: { status: 'working', label: 'Generating the result' } }] }]));
  localStorage.setItem(${JSON.stringify(storageKey('.currentChat'))}, 'chat-a-aaaaa');`;

describe('an idle workspace', () => {
  for (const [what, initScripts] of [
    ['first visit', []],
    ['a reply left generating by a page that closed', [INTERRUPTED_REPLY]],
  ]) {
    test(`${what}: no endless animation, and nothing runs once the plan meter has breathed`, async () => {
      const page = await open({ initScripts });
      assert.deepEqual(await endless(page), []);
      await animationRate(page, 100);
      await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
      assert.deepEqual(await running(page), []);
      if (initScripts.length) {
        const reply = page.locator('[data-message-id="msg-2"]');
        assert.equal(await reply.getAttribute('data-lifecycle-status'), 'working', 'drawn with its stored status');
        assert.equal(await reply.locator('.generation-lifecycle.is-breathing').count(), 0);
      }
    });
  }
});

describe('the plan meter', () => {
  test('breathes after each change and pauses while the page is hidden or unfocused', async () => {
    // The session answer waits, so the meter changes when the test lets it.
    let answer;
    const answered = new Promise((resolve) => { answer = resolve; });
    server.route('GET /api/auth/session', async () => {
      await answered;
      return WORKSPACE_ROUTES['GET /api/auth/session'];
    });
    const page = await open();
    assert.deepEqual(await meter(page), { paused: false, states: ['running', 'running'] });

    for (const [what, away, back] of [
      ['minimised', () => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      }, () => {
        delete document.visibilityState;
        document.dispatchEvent(new Event('visibilitychange'));
      }],
      ['unfocused', () => {
        document.hasFocus = () => false;
        window.dispatchEvent(new Event('blur'));
      }, () => {
        delete document.hasFocus;
        window.dispatchEvent(new Event('focus'));
      }],
    ]) {
      await page.evaluate(away);
      assert.deepEqual(await meter(page), { paused: true, states: ['paused', 'paused'] }, what);
      await page.evaluate(back);
      assert.deepEqual(await meter(page), { paused: false, states: ['running', 'running'] }, `${what}, then back`);
    }

    await animationRate(page, 100);
    await page.waitForFunction(() => document.querySelector('[data-plan-meter]').getAnimations({ subtree: true }).every((a) => a.playState === 'finished'));
    await animationRate(page, 0.01);
    answer();
    await page.waitForFunction(() => !/Checking/.test(document.querySelector('[data-plan-meter-name]').textContent));
    assert.deepEqual(await meter(page), { paused: false, states: ['running', 'running'] }, 'a new plan state breathes again');
  });

  test('pauses when nobody has touched the page for a while and resumes on input', async () => {
    session = await openPage(browser);
    const page = session.page;
    await page.clock.install();
    await openWorkspace(page, server.origin);
    // Slow the breath down so it cannot end during the test.
    await animationRate(page, 0.01);
    assert.equal((await meter(page)).paused, false);
    await page.clock.fastForward(31000);
    assert.deepEqual(await meter(page), { paused: true, states: ['paused', 'paused'] });
    await page.mouse.move(200, 200);
    await page.mouse.move(240, 260);
    assert.deepEqual(await meter(page), { paused: false, states: ['running', 'running'] });
  });
});

describe('lifecycle marks', () => {
  test('move while their reply generates and stop when it completes', async () => {
    server.route('POST /api/chat', chatAnswers.stream(['One', ' two', ' three', ' four', ' five', ' six'], { delayMs: 250 }));
    const page = await open();
    await sendPrompt(page, 'Count slowly');
    await page.waitForSelector('.message.assistant[data-lifecycle-status="working"]');
    assert.deepEqual((await endless(page)).sort(), [
      'ruva-moon-phase on lifecycle-moon',
      'ruva-spirit-breathe on img',
    ]);
    assert.equal(await lastReplyStatus(page), 'complete');
    assert.deepEqual(await endless(page), []);
  });
});
