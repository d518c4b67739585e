// The workspace's layout as a person meets it at a phone, a small window and
// a desktop window: the floating controls never cover a control of the page
// they were not dragged onto, and a chat scrolls inside its column while the
// header and the composer stay where they are.
import { test, describe, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn } from '../../support/standin.mjs';
import { WORKSPACE_ROUTES } from '../support/answers.mjs';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus } from '../support/browser.mjs';

const WIDTHS = [
  { width: 390, height: 844 },
  { width: 900, height: 700 },
  { width: 1280, height: 860 },
];

let standin;
let browser;
let session;

before(async () => {
  standin = await startStandIn({ siteDir: siteDir(), routes: WORKSPACE_ROUTES });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await standin?.close();
});
afterEach(async () => {
  const errors = session?.errors || [];
  await session?.context.close();
  session = null;
  assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
});

async function open(viewport) {
  standin.reset();
  session = await openPage(browser, { viewport });
  await openWorkspace(session.page, standin.origin);
  return session.page;
}

/**
 * The page's visible controls that a floating control (not dragged) overlaps,
 * as "selector-ish text" lines. A control counts when, at its centre, it is
 * the topmost element apart from the floating controls, so controls hidden
 * behind a dialog or scrolled under the composer block are not counted.
 */
function coveredControls(page) {
  return page.evaluate(() => {
    const dock = [...document.querySelectorAll('.floating-controls > :not([data-floating-dragged])')]
      .filter((n) => n.checkVisibility({ visibilityProperty: true }))
      .map((n) => n.getBoundingClientRect());
    const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
    const found = [];
    const controls = document.querySelectorAll('a[href], button, input:not([type="hidden"]), textarea, select, [tabindex]:not([tabindex="-1"])');
    for (const node of controls) {
      if (node.closest('.floating-controls, [inert]') || !node.checkVisibility({ visibilityProperty: true })) continue;
      const rect = node.getBoundingClientRect();
      if (rect.width < 2 || rect.height < 2 || !dock.some((d) => overlaps(d, rect))) continue;
      const x = Math.min(Math.max(rect.left + rect.width / 2, 0), innerWidth - 1);
      const y = Math.min(Math.max(rect.top + rect.height / 2, 0), innerHeight - 1);
      const top = document.elementsFromPoint(x, y).find((n) => !n.closest('.floating-controls'));
      if (top && (top === node || node.contains(top))) {
        found.push(`${node.tagName.toLowerCase()}.${[...node.classList].join('.')} "${(node.getAttribute('aria-label') || node.textContent).trim().slice(0, 30)}"`);
      }
    }
    return found;
  });
}

async function railPanel(page, panel) {
  if (page.viewportSize().width <= 760) {
    await page.click('[data-action="toggle-mobile-rail"]');
    await page.waitForSelector('.app-shell.mobile-rail-open');
  }
  await page.click(`.rail-item[data-panel="${panel}"]`);
  await page.waitForSelector(`.app-shell[data-panel="${panel}"]`);
  await page.locator('.side-rail').waitFor({ state: page.viewportSize().width <= 760 ? 'hidden' : 'visible' });
}

describe('floating controls', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: nothing the user can press lies under them, and a tap on Send sends`, async () => {
      const page = await open(viewport);
      assert.deepEqual(await coveredControls(page), [], 'the empty workspace');

      for (const text of ['First question', 'Second question']) {
        await page.fill('#prompt', text);
        const send = await page.locator('.send-button').boundingBox();
        // A real tap at the button's centre: whatever lies on top receives it.
        await page.mouse.click(send.x + send.width / 2, send.y + send.height / 2);
        await lastReplyStatus(page);
        assert.equal(await page.getAttribute('[data-feedback-bubble]', 'aria-expanded'), 'false', 'the feedback form stayed shut');
        assert.deepEqual(await coveredControls(page), [], `after "${text}"`);
      }
      assert.equal(await page.locator('.message.user').count(), 2);

      for (const panel of ['account', 'tasks', 'api', 'artifacts', 'code', 'swarm']) {
        await railPanel(page, panel);
        assert.deepEqual(await coveredControls(page), [], `the ${panel} panel`);
        await page.click('[data-action="close-panel"]');
      }
      if (viewport.width <= 760) {
        await page.click('[data-action="toggle-mobile-rail"]');
        await page.waitForSelector('.app-shell.mobile-rail-open');
        assert.deepEqual(await coveredControls(page), [], 'the open drawer');
      }
    });
  }
});

describe('a chat scrolls inside its column', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: after sending, the header, the prompt and the composer stay in view`, async () => {
      const page = await open(viewport);
      // A visitor who has read a little of the page below the workspace first.
      await page.evaluate(() => window.scrollTo({ top: 400, behavior: 'instant' }));
      for (const text of ['One', 'Two', 'Three']) {
        await sendPrompt(page, `${text}: a prompt long enough to take a couple of lines on a phone's screen, as people write them`);
        await lastReplyStatus(page);
      }
      const layout = await page.evaluate(() => {
        const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
        const users = document.querySelectorAll('.message.user');
        const messages = document.querySelector('#messages');
        return {
          scrollY: window.scrollY,
          documentHeight: document.documentElement.scrollHeight,
          header: rect('.conversation-header').top,
          composerBottom: rect('#composer').bottom,
          lastPromptBottom: users[users.length - 1].getBoundingClientRect().bottom,
          composerTop: rect('#composer').top,
          footer: document.querySelector('.site-footer').checkVisibility(),
          columnScrolled: messages.scrollTop > 0 && Math.abs(messages.scrollHeight - messages.clientHeight - messages.scrollTop) < 2,
        };
      });
      assert.equal(layout.scrollY, 0, 'the document did not scroll');
      assert.ok(layout.documentHeight <= viewport.height, `the document is no taller than the window (${layout.documentHeight})`);
      assert.equal(layout.header, 0);
      assert.ok(layout.composerBottom <= viewport.height, 'the composer ends inside the window');
      assert.ok(layout.lastPromptBottom <= layout.composerTop, 'the latest prompt shows above the composer');
      assert.equal(layout.footer, false, 'the site footer is not under the composer');
      assert.ok(layout.columnScrolled, 'the messages column scrolled to its end');
    });
  }
});

describe('keyboard', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: the first Tab stop is a control one can see; Escape closes a reply's "More" row`, async () => {
      const page = await open(viewport);
      await page.keyboard.press('Tab');
      const first = await page.evaluate(() => {
        const node = document.activeElement;
        const rect = node.getBoundingClientRect();
        return { label: node.getAttribute('aria-label') || node.textContent.trim(), width: rect.width, height: rect.height, visible: node.checkVisibility({ opacityProperty: true, visibilityProperty: true }) };
      });
      assert.ok(first.visible && first.width >= 16 && first.height >= 16, `the first stop "${first.label}" is ${first.width}×${first.height}`);

      await sendPrompt(page, 'Something to act on');
      await lastReplyStatus(page);
      const reply = page.locator('.message.assistant').last();
      const more = reply.locator('[data-message-action="more"]');
      await more.click();
      assert.equal(await more.getAttribute('aria-expanded'), 'true');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.closest('.message-more-actions') !== null), true);
      await page.keyboard.press('Escape');
      assert.equal(await reply.locator('.message-more-actions').isHidden(), true);
      assert.equal(await more.getAttribute('aria-expanded'), 'false');
      assert.equal(await more.evaluate((node) => node === document.activeElement), true, 'focus is back on "More"');
    });
  }
});

describe('rough edges', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: the service status never lies over the page's text while the home page scrolls`, async () => {
      const page = await open(viewport);
      for (const top of [0, 240, 900, 2400]) {
        await page.evaluate((y) => window.scrollTo({ top: y, behavior: 'instant' }), top);
        const overlaps = await page.evaluate(() => {
          const status = document.querySelector('.model-status');
          const s = status.getBoundingClientRect();
          if (s.bottom <= 0 || s.top >= innerHeight) return [];
          const hit = (r) => Math.min(r.right, s.right) - Math.max(r.left, s.left) > 0.5 && Math.min(r.bottom, s.bottom) - Math.max(r.top, s.top) > 0.5;
          const found = [];
          const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!node.textContent.trim() || status.contains(node) || !node.parentElement.checkVisibility({ visibilityProperty: true, opacityProperty: true })) continue;
            const range = document.createRange();
            range.selectNodeContents(node);
            if ([...range.getClientRects()].some(hit)) found.push(node.textContent.trim().slice(0, 40));
          }
          return found;
        });
        assert.deepEqual(overlaps, [], `scrolled to ${top}`);
      }
    });
  }

  test('1280 px: a chat title at rest uses the rail\'s width; the row actions take room only while they show', async () => {
    const page = await open(WIDTHS[2]);
    await sendPrompt(page, 'Compare the quarterly revenue of the three regional offices and list the outliers');
    await lastReplyStatus(page);
    await page.mouse.move(900, 300);
    await page.focus('#prompt');
    const width = () => page.locator('.history-item .history-title').first().evaluate((n) => n.getBoundingClientRect().width);
    const rail = await page.locator('.history-list').evaluate((n) => n.clientWidth);
    const atRest = await width();
    assert.ok(atRest >= rail - 24, `the title is ${atRest} px wide in a ${rail} px list`);
    await page.locator('.history-item').first().hover();
    assert.ok((await width()) <= rail - 80, 'with the actions showing, the title makes room for them');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.history-item .history-actions')).opacity === '1');
  });
});
