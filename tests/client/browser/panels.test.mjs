// The drawer panels as a person uses them at a phone, a small window and a
// desktop window: the allowance in My corvix follows the counts each chat
// answer reports, the key manager says what creating a key needs before the
// name is typed, and a saved task is confirmed and shown.
import { test, describe, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn } from '../../support/standin.mjs';
import { WORKSPACE_ROUTES, chatAnswers } from '../support/answers.mjs';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus } from '../support/browser.mjs';

const WIDTHS = [
  { width: 390, height: 844 },
  { width: 900, height: 700 },
  { width: 1280, height: 860 },
];

const session = (billing) => ({
  json: { authenticated: true, googleConfigured: true, user: { name: 'Ada', email: 'ada@example.test' }, billing },
});
const ACTIVE_PLAN = {
  active: true,
  planId: 'orlen',
  planName: 'Orlen',
  currentPeriodEnd: '2027-01-31T00:00:00Z',
  remaining: { agentCredits: 50, swarmUses: 4, ruvaCodeCredits: 20 },
};

let standin;
let browser;
let opened;

before(async () => {
  standin = await startStandIn({ siteDir: siteDir(), routes: WORKSPACE_ROUTES });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await standin?.close();
});
afterEach(async () => {
  const errors = opened?.errors || [];
  const logged = opened?.logged || [];
  await opened?.context.close();
  opened = null;
  assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
  // The browser itself notes every refused request; the page logs nothing of its own.
  assert.deepEqual(logged.filter((text) => !/^Failed to load resource: the server responded with a status of/.test(text)), [], 'no console errors');
});

async function open(viewport) {
  opened = await openPage(browser, { viewport });
  opened.logged = [];
  opened.page.on('console', (message) => {
    if (message.type() === 'error') opened.logged.push(message.text());
  });
  await openWorkspace(opened.page, standin.origin);
  return opened.page;
}

async function openPanel(page, panel) {
  if (page.viewportSize().width <= 760) await page.click('[data-action="toggle-mobile-rail"]');
  await page.click(`.rail-item[data-panel="${panel}"]`);
  await page.waitForSelector(`.app-shell[data-panel="${panel}"]`);
}

/** Whether the element lies wholly inside the drawer's visible body and the window. */
const inView = (page, selector) =>
  page.locator(selector).evaluate((node) => {
    const rect = node.getBoundingClientRect();
    const body = node.closest('[data-tool-body]').getBoundingClientRect();
    return rect.top >= Math.max(body.top, 0) - 1 && rect.bottom <= Math.min(body.bottom, innerHeight) + 1;
  });

describe('My corvix', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: the remaining Agent credits follow the count the last answer reported`, async () => {
      standin.reset();
      standin.route('GET /api/auth/session', session(ACTIVE_PLAN));
      standin.route('POST /api/chat', chatAnswers.stream(['Done.'], { headers: { 'X-Corvix-Plan': 'orlen', 'X-Corvix-Agent-Remaining': '49' } }));
      const page = await open(viewport);
      await openPanel(page, 'account');
      const usage = page.locator('[data-remaining-usage] p');
      assert.equal(await usage.textContent(), '50 Agent credits, 4 Swarm uses, 20 corvix Code credits remain this period.');
      await sendPrompt(page, 'Use one credit');
      await lastReplyStatus(page);
      assert.equal(await page.textContent('body > .toast'), '49 Agent credits remaining this period.');
      // Sending returned to the chat; opened again while the toast still shows, the panel agrees with it.
      await openPanel(page, 'account');
      assert.equal(await page.textContent('body > .toast'), '49 Agent credits remaining this period.');
      assert.equal(await usage.textContent(), '49 Agent credits, 4 Swarm uses, 20 corvix Code credits remain this period.');
    });
  }
});

describe('API keys', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: without a plan the manager says so before anything is typed`, async () => {
      standin.reset();
      standin.route('GET /api/auth/session', session({ active: false }));
      standin.route('GET /api/account/api-keys', { json: { ok: true, keys: [] } });
      standin.route('POST /api/account/api-keys', { status: 402, json: { ok: false, error: 'API keys need an active plan.' } });
      const page = await open(viewport);
      await openPanel(page, 'api');
      const note = page.locator('[data-api-plan-note]');
      await note.waitFor();
      assert.equal(await note.textContent(), 'Creating a key needs an active plan. View plans');
      assert.equal(await note.locator('a').getAttribute('href'), '/pricing/');
      assert.ok(await inView(page, '[data-api-plan-note]'), 'the note shows without scrolling');
      // The service still decides: a refused creation shows its reason.
      await page.fill('[data-api-key-form] input[name="name"]', 'Build server');
      await page.click('[data-api-key-form] [type="submit"]');
      assert.equal(await page.locator('.api-key-panel .form-error').textContent(), 'API keys need an active plan.');
    });
  }

  test('an account with a plan sees no note', async () => {
    standin.reset();
    standin.route('GET /api/auth/session', session(ACTIVE_PLAN));
    standin.route('GET /api/account/api-keys', { json: { ok: true, keys: [] } });
    const page = await open(WIDTHS[2]);
    await openPanel(page, 'api');
    await page.locator('[data-api-key-form]').waitFor();
    assert.equal(await page.locator('[data-api-plan-note]').count(), 0);
  });
});

describe('scheduled tasks', () => {
  for (const viewport of WIDTHS) {
    test(`${viewport.width} px: saving confirms and shows the saved task, new or edited`, async () => {
      standin.reset();
      const page = await open(viewport);
      await openPanel(page, 'tasks');
      const form = '.task-form';
      for (const name of ['Weekly digest', 'Invoice reminder', 'Team notes', 'Release summary', 'Support review']) {
        await page.fill(`${form} input[name="task"]`, name);
        await page.click(`${form} [type="submit"]`);
        assert.equal(await page.textContent('body > .toast'), 'Task draft saved.');
        const saved = page.locator('.task-row.is-just-saved');
        assert.equal(await saved.locator('strong').textContent(), name);
        await page.waitForFunction(() => {
          const row = document.querySelector('.task-row.is-just-saved');
          const body = row.closest('[data-tool-body]').getBoundingClientRect();
          const rect = row.getBoundingClientRect();
          return rect.top >= body.top - 1 && rect.bottom <= Math.min(body.bottom, innerHeight) + 1;
        });
      }
      // An edited task keeps its place, last in the list, and is brought into view there.
      await page.locator('.task-row', { hasText: 'Weekly digest' }).locator('[data-task-action="edit"]').click();
      await page.fill(`${form} input[name="task"]`, 'Weekly digest for the team');
      await page.click(`${form} [type="submit"]`);
      assert.equal(await page.textContent('body > .toast'), 'Task draft updated.');
      assert.equal(await page.locator('.task-row').last().getAttribute('class'), 'task-row is-just-saved');
      await page.waitForFunction(() => {
        const row = document.querySelector('.task-row.is-just-saved');
        const body = row.closest('[data-tool-body]').getBoundingClientRect();
        const rect = row.getBoundingClientRect();
        return rect.top >= body.top - 1 && rect.bottom <= Math.min(body.bottom, innerHeight) + 1;
      });
    });
  }
});
