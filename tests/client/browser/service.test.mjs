// Journeys against the real service on loopback with its built-in test
// model: the workspace boots on the service's runtime answer, a prompt
// streams to "Complete", a stop while streaming, and the chat survives a
// reload. Failures the service cannot produce on demand stay with the
// stand-in (chat.test.mjs).
import { test, describe, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus, eventsNamed, stored } from '../support/browser.mjs';
import { serviceBinary, startService } from '../support/service.mjs';

const binary = serviceBinary();
let service;
let slowService;
let browser;
let session;

describe('with the real service', { skip: binary ? false : 'CORVIX_SERVICE_BIN names no service binary' }, () => {
  before(async () => {
    service = await startService({ siteDir: siteDir() });
    slowService = await startService({ siteDir: siteDir(), env: { CORVIX_TEST_MODEL_INTERVAL_MS: '400' } });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.close();
    await slowService?.close();
  });
  afterEach(async () => {
    const errors = session?.errors || [];
    await session?.context.close();
    session = null;
    assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
  });

  async function open(origin) {
    session = await openPage(browser);
    await openWorkspace(session.page, origin);
    return session.page;
  }

  test('the workspace boots on the runtime answer and a prompt streams to "Complete"', async () => {
    const page = await open(service.origin);
    assert.match(await page.textContent('[data-runtime-label]'), /^Model service ready \/ /);
    await sendPrompt(page, 'Summarise the plan in two lines');
    assert.equal(await lastReplyStatus(page), 'complete');
    const reply = page.locator('.message.assistant').last();
    assert.ok((await reply.locator('.message-text').textContent()).trim().length > 0);
    assert.equal(await reply.locator('.generation-lifecycle').getAttribute('aria-label'), 'Complete');
    assert.equal((await eventsNamed(page, 'chat_response_complete')).length, 1);

    await page.reload();
    await page.waitForFunction(() => window.__ruva5Diagnostics.booted);
    assert.equal(await page.locator('.message.user .message-text').textContent(), 'Summarise the plan in two lines');
    assert.equal((await stored(page, '.chats'))[0].messages[1].lifecycle.status, 'complete');
  });

  test('a stop while the test model streams ends the reply "Stopped"', async () => {
    const page = await open(slowService.origin);
    await sendPrompt(page, 'Write a long story');
    await page.waitForSelector('.message.assistant[data-lifecycle-status="working"]');
    await page.press('#prompt', 'Enter');
    assert.equal(await lastReplyStatus(page), 'stopped');
    assert.deepEqual((await eventsNamed(page, 'chat_stopped')).map((e) => e.metadata.reason), ['busy_submit', 'abort']);
  });
});
