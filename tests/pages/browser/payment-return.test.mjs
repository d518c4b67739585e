// The payment return page in chromium: the confirmation loop and its
// messages, the return to the workspace on the web (framed or not), and the
// billing deep link on the desktop surface.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/suite.mjs';
import { TRACK_RECORDER, textOf } from '../support/browser.mjs';

const POLAR = '/api/polar/confirm';
const CREEM = '/api/creem/confirm';

function waitForMessage(page, text) {
  return page.waitForFunction((t) => document.getElementById('message').textContent === t, text);
}

// Texts the message line shows, recorded outside the page, so that a message
// followed at once by the return to the workspace is still seen.
async function recordMessages(page) {
  const seen = [];
  await page.exposeFunction('__recordMessage', (text) => seen.push(text));
  await page.addInitScript(() => {
    let last = null;
    new MutationObserver(() => {
      const message = document.getElementById('message');
      if (message && message.textContent !== last) {
        last = message.textContent;
        window.__recordMessage(last);
      }
    }).observe(document, { childList: true, characterData: true, subtree: true });
  });
  return seen;
}

function waitForDeepLink(page) {
  return page.waitForRequest((request) => request.url().startsWith('corvix:'), { timeout: 10000 });
}

describe('payment return page', () => {
  const suite = pageSuite();
  const success = (query) => `${suite.site.origin}/success/${query}`;

  test('a confirmed, attached payment returns to the workspace', async () => {
    suite.site.route(`POST ${POLAR}`, { status: 200, json: { status: 'COMPLETED', accountAttached: true } });
    const { page } = await suite.open();
    const messages = await recordMessages(page);
    await page.goto(success('?checkout_id=ch_1&customer_session_token=t'));
    await page.waitForURL(`${suite.site.origin}/`);
    assert.equal(messages.at(-1), 'Payment confirmed. Opening your Workspace…');
    const [confirm] = suite.site.calls(POLAR);
    assert.equal(confirm.search, '?checkout_id=ch_1&customer_session_token=t');
    assert.equal(confirm.headers['content-type'], 'application/json');
    assert.equal(confirm.body, '');
  });

  test('a payment not yet bound to an account relabels the link before returning', async () => {
    suite.site.route(`POST ${CREEM}`, { status: 200, json: { status: 'COMPLETED', accountAttached: false } });
    const { page } = await suite.open();
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    const query = '?checkout_id=ch_2&order_id=o_2&customer_id=cu&product_id=p&signature=abc123';
    await page.goto(success(query));
    await waitForMessage(
      page,
      'Payment confirmed. Keep using this browser; after you sign in, corvix will attach this plan to your account automatically.',
    );
    assert.equal(await textOf(page, '#workspaceLink'), 'Open Workspace to sign in and bind');
    // The workspace opens on My corvix, which asks for the sign-in that binds the plan.
    const workspace = `${suite.site.origin}/?panel=account&payment=claim`;
    assert.equal(await page.getAttribute('#workspaceLink', 'href'), workspace);
    await page.clock.runFor(1300);
    assert.equal(new URL(page.url()).pathname, '/success/', 'waits 1400 ms before returning');
    await page.clock.runFor(200);
    await page.waitForURL(workspace);
    assert.equal(suite.site.calls(CREEM)[0].search, query);
    assert.equal(suite.site.calls(POLAR).length, 0);
  });

  test('202 answers are asked again, at most six requests in all', async () => {
    suite.site.route(`POST ${POLAR}`, [{ status: 202, json: {} }]);
    const { page } = await suite.open();
    await page.goto(success('?checkout_id=ch_3'));
    await waitForMessage(page, 'Payment confirmation is still pending. You can open Workspace now.');
    assert.equal(suite.site.calls(POLAR).length, 6);
    assert.equal(new URL(page.url()).pathname, '/success/', 'no automatic return');
  });

  test('202 then completed', async () => {
    suite.site.route(`POST ${POLAR}`, [
      { status: 202, json: {} },
      { status: 202, json: {} },
      { status: 200, json: { status: 'COMPLETED' } },
    ]);
    const { page } = await suite.open();
    await page.goto(success('?checkout_id=ch_4'));
    await page.waitForURL(`${suite.site.origin}/`);
    assert.equal(suite.site.calls(POLAR).length, 3);
  });

  const endings = [
    ['an error from the service', { status: 409, json: { error: 'Checkout was cancelled.' } }, 'Checkout was cancelled. You can open Workspace now.'],
    ['a 2xx that is not completed', { status: 200, json: { status: 'OPEN' } }, 'Payment confirmation is still pending. You can open Workspace now.'],
    ['a body that is not JSON', { status: 500, body: 'oops' }, 'Payment confirmation is still pending. You can open Workspace now.'],
    ['a failed request', 'abort', 'Payment confirmation could not be completed automatically. You can open Workspace now.'],
  ];
  for (const [name, answer, message] of endings) {
    test(`not confirmed: ${name}`, async () => {
      const { page } = await suite.open({ initScripts: [TRACK_RECORDER] });
      if (answer === 'abort') await page.route(`**${POLAR}*`, (route) => route.abort());
      else suite.site.route(`POST ${POLAR}`, answer);
      await page.goto(success('?checkout_id=ch_5&order_id=o_5'));
      await waitForMessage(page, message);
      await page.waitForTimeout(600);
      assert.equal(new URL(page.url()).pathname, '/success/');
      const events = await page.evaluate(() => window.__tracked);
      assert.deepEqual(
        events.map((e) => [e.eventName, e.metadata.status]),
        [['payment_returned', undefined], ['payment_failed', answer === 'abort' ? 'network' : answer.status]],
      );
      assert.deepEqual(events[1].metadata, {
        hasOrderId: true,
        hasCheckoutId: true,
        status: answer === 'abort' ? 'network' : answer.status,
      });
    });
  }

  test('without checkout_id the page only returns', async () => {
    const { page } = await suite.open();
    const messages = await recordMessages(page);
    await page.goto(success('?order_id=o_6'));
    await page.waitForURL(`${suite.site.origin}/`);
    assert.equal(messages.at(-1), 'Payment received. Opening your Workspace…');
    assert.equal(suite.site.requests.filter((r) => r.path.includes('/confirm')).length, 0);
  });

  test('inside the pricing page frame a confirmed payment navigates the whole page', async () => {
    suite.site.route(`POST ${POLAR}`, { status: 200, json: { status: 'COMPLETED' } });
    suite.site.page('/framed/', `<!doctype html><title>frame host</title><iframe src="/success/?checkout_id=ch_7"></iframe>`);
    const { page } = await suite.open();
    await page.goto(`${suite.site.origin}/framed/`);
    await page.waitForURL(`${suite.site.origin}/`);
  });

  test('a click on the link on the web cancels the timed return', async () => {
    suite.site.route(`POST ${POLAR}`, { status: 200, json: { status: 'COMPLETED', claimPending: true } });
    const { page } = await suite.open();
    // Page time stands still until the test moves it, so the click is sure to
    // come before the timed return is due.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.goto(success('?checkout_id=ch_8'));
    const link = page.getByRole('link', { name: 'Open Workspace to sign in and bind' });
    // After the page's own handler has marked the return as done, the test
    // keeps the link from leaving, so that the page and its timer live on.
    await link.evaluate((a) => a.addEventListener('click', (event) => event.preventDefault()));
    await link.click();
    await page.clock.runFor(2000);
    await page.waitForTimeout(500);
    assert.equal(new URL(page.url()).pathname, '/success/');
  });

  describe('desktop surface', () => {
    const variants = [
      ['by the query', { initScripts: [] }, '&surface=desktop'],
      ['by the shell marker', { desktopMarker: true }, ''],
    ];
    for (const [name, options, extra] of variants) {
      test(`${name}: the billing deep link carries checkout_id and order_id`, async () => {
        suite.site.route(`POST ${POLAR}`, { status: 200, json: { status: 'COMPLETED' } });
        const { page } = await suite.open(options);
        const deepLink = waitForDeepLink(page);
        await page.goto(success(`?orderId=o 9&checkout_id=ch_9&utm_source=mail${extra}`));
        const expected = 'corvix://billing/success?checkout_id=ch_9&order_id=o+9';
        assert.equal(await page.locator('#workspaceLink').getAttribute('href'), expected);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.surface), 'desktop');
        assert.equal((await deepLink).url(), expected);
      });
    }

    test('the link runs the return once; later clicks do nothing', async () => {
      suite.site.route(`POST ${POLAR}`, { status: 500, json: {} });
      const { page } = await suite.open();
      const links = [];
      page.on('request', (r) => r.url().startsWith('corvix:') && links.push(r.url()));
      await page.goto(success('?checkout_id=ch_10&surface=desktop'));
      await waitForMessage(page, 'Payment confirmation is still pending. You can open Workspace now.');
      const deepLink = waitForDeepLink(page);
      await page.locator('#workspaceLink').click();
      assert.equal((await deepLink).url(), 'corvix://billing/success?checkout_id=ch_10');
      await page.locator('#workspaceLink').click();
      await page.waitForTimeout(300);
      assert.equal(links.length, 1);
    });
  });
});

