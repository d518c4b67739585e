// The tracker's batches and the feedback widget's posts against the real
// service: what the pages send is accepted and stored with the right members.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, siteBuild, textOf } from '../support/browser.mjs';
import { launchService, serviceBinary } from '../../support/service.mjs';
import { waitFor } from '../../support/wait.mjs';

const skip = serviceBinary() ? false : 'the service is not part of this build';

describe('pages against the real service', { skip }, () => {
  let service;
  let browser;
  let config;
  const contexts = [];

  before(async () => {
    config = siteBuild().config;
    // The service's development stand-in plays Google's part in sign-in.
    service = await launchService({ label: 'pages', env: { CORVIX_DEV_STANDINS: '1' } });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.close();
  });
  afterEach(async () => {
    for (const context of contexts.splice(0)) await context.close();
  });

  /** A page in a fresh context: its own cookies, as a separate browser or web view has. */
  async function open() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    contexts.push(context);
    const page = await context.newPage();
    // The widget posts to the configured origin; here that is the service under test.
    await page.route(`${config.origin}/api/feedback`, async (route) => {
      const response = await route.fetch({ url: `${service.origin}/api/feedback` });
      await route.fulfill({ response });
    });
    return page;
  }

  test('the tracker\'s batches are stored once per event, with their members', async () => {
    const page = await open();
    await page.goto(`${service.origin}/pricing/?utm_source=news&billing=monthly&ref=friend`, {
      referer: 'https://www.bing.com/search?q=corvix',
    });
    await page.getByRole('button', { name: 'Monthly' }).click();
    const rows = await waitFor('the page view and the toggle', () => {
      const found = service.sql(
        "SELECT * FROM analytics_events WHERE source = 'tracker' AND event_name IN ('page_view', 'pricing_toggle') ORDER BY occurred_at",
      );
      return found.length >= 2 && found;
    });
    const [view, toggle] = rows;
    assert.equal(view.event_type, 'page');
    assert.equal(view.route_path, '/pricing/?utm_source=news&ref=friend');
    assert.equal(view.page_key, '/pricing/');
    assert.equal(view.utm_source, 'news');
    assert.equal(view.referrer_host, 'www.bing.com');
    assert.equal(view.device_type, 'desktop');
    assert.deepEqual(JSON.parse(view.metadata), { referrerType: 'search', title: await page.title() });
    assert.equal(toggle.event_type, 'pricing');
    assert.equal(toggle.element_key, 'monthly');
    assert.equal(JSON.parse(toggle.metadata).billing, 'monthly');
    assert.equal(toggle.visitor_id, view.visitor_id);
    assert.equal(toggle.session_id, view.session_id);

    // Sending the same batch again stores nothing new: events are kept once per id.
    const before = service.sql('SELECT COUNT(*) AS n FROM analytics_events')[0].n;
    const replay = await page.evaluate(async (event) => {
      const response = await fetch('/api/analytics/events', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ events: [event] }),
      });
      return response.status;
    }, { id: view.id, eventType: 'page', eventName: 'page_view' });
    assert.ok(replay >= 200 && replay < 300, String(replay));
    assert.equal(service.sql('SELECT COUNT(*) AS n FROM analytics_events')[0].n, before);
  });

  async function sendFeedback(page, { message, contact = '', decoy = '' }) {
    await page.goto(`${service.origin}/`);
    await page.locator('[data-feedback-bubble]').click();
    await page.locator('[data-feedback-message]').fill(message);
    if (contact) await page.locator('[data-feedback-contact]').fill(contact);
    if (decoy) await page.locator('[data-feedback-website]').evaluate((input, v) => (input.value = v), decoy);
    await page.getByRole('button', { name: 'Send feedback' }).click();
    await page.waitForFunction(() => !/^(Sending\.\.\.)?$/.test(document.querySelector('[data-feedback-status]').textContent));
    return textOf(page, '[data-feedback-status]');
  }

  test('feedback from the workspace page is stored; a filled decoy is kept apart', async () => {
    const page = await open();
    const status = await sendFeedback(page, { message: 'Let me   pin chats to the top.', contact: 'reader@example.test' });
    assert.equal(status, 'Thanks. Your feedback has been sent.');
    const decoyStatus = await sendFeedback(page, { message: 'Great product, visit my site', decoy: 'https://spam.example.test' });
    assert.equal(decoyStatus, 'Thanks. Your feedback has been sent.');
    const rows = service.sql('SELECT site_key, message, contact, path, spam FROM feedback ORDER BY created_at');
    assert.deepEqual(rows, [
      { site_key: 'ruva5', message: 'Let me pin chats to the top.', contact: 'reader@example.test', path: '/', spam: 0 },
      { site_key: 'ruva5', message: 'Great product, visit my site', contact: '', path: '/', spam: 1 },
    ]);
  });

  test('feedback the service refuses keeps what was typed', async () => {
    const page = await open();
    // The browser accepts this address; the service wants a dotted domain.
    const status = await sendFeedback(page, { message: 'Offline mode, please.', contact: 'me@localhost' });
    assert.equal(status, 'Could not send it just now. Please try again in a moment.');
    assert.equal(await page.locator('[data-feedback-message]').inputValue(), 'Offline mode, please.');
    assert.equal(service.sql("SELECT COUNT(*) AS n FROM feedback WHERE message LIKE 'Offline%'")[0].n, 0);
  });

  test('desktop sign-in: only the window that started it trades the deep link\'s code, once', async () => {
    // The window: the workspace on the desktop surface starts the sign-in.
    // Without the shell's bridge the start opens in a new browsing context,
    // which plays the user's browser here.
    const windowPage = await open();
    await windowPage.goto(`${service.origin}/?panel=account&surface=desktop`);
    await windowPage.waitForFunction(() => document.querySelector('[data-auth-label]')?.textContent === 'Login');
    const [browserPage, startRequest] = await Promise.all([
      windowPage.context().waitForEvent('page'),
      windowPage.context().waitForEvent('request', (r) => new URL(r.url()).pathname === '/api/auth/google'),
      windowPage.locator('[data-auth-button]').click(),
    ]);
    const start = new URL(startRequest.url());
    assert.equal(start.pathname, '/api/auth/google');
    assert.match(start.searchParams.get('code_challenge'), /^[A-Za-z0-9_-]{43}$/);
    assert.equal(start.searchParams.get('code_challenge_method'), 'S256');

    // The user's browser: Google's part ends in the deep link.
    const deepLink = browserPage.waitForRequest((r) => r.url().startsWith('corvix:'));
    await browserPage.locator('input[name="email"]').fill('pages.reader@example.test');
    await browserPage.getByRole('button', { name: 'Continue' }).click();
    const link = new URL((await deepLink).url());
    assert.equal(link.host + link.pathname, 'auth/callback');

    // The shell's part: the main window opens the completion page with the copied keys.
    const target = new URLSearchParams([['surface', 'desktop']]);
    for (const [key, value] of link.searchParams) if (key === 'code' || key === 'return_to') target.append(key, value);
    const completion = `${service.origin}/desktop/auth/callback/?${target}`;

    // Another window (a victim's, handed this link) did not start this
    // sign-in: it keeps no verifier, is not signed in, and spends nothing.
    const other = await open();
    await other.goto(completion);
    await other.waitForFunction(() => document.getElementById('status').classList.contains('is-error'));
    assert.equal(await textOf(other, '#status'), 'Desktop sign-in expired. Start Google login again from corvix.');
    assert.equal((await other.evaluate(async () => (await fetch('/api/auth/session')).json())).authenticated, false);

    await windowPage.goto(completion);
    await windowPage.waitForURL((url) => url.pathname === '/' && url.searchParams.get('panel') === 'account');
    assert.equal(new URL(windowPage.url()).searchParams.get('surface'), 'desktop');
    const session = await windowPage.evaluate(async () => (await fetch('/api/auth/session')).json());
    assert.equal(session.authenticated, true);
    assert.equal(session.user.email, 'pages.reader@example.test');

    // The code is single use: a second completion with it fails and signs nobody in.
    const again = await open();
    await again.goto(completion);
    await again.waitForFunction(() => document.getElementById('status').classList.contains('is-error'));
    assert.equal(await textOf(again, '#status'), 'Desktop sign-in expired. Start Google login again from corvix.');
    assert.equal(await again.locator('#workspaceLink').getAttribute('href'), '/?panel=account&surface=desktop');
  });
});
