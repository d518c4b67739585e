// The checkout start page in chromium: the request from its query, the hand
// over to the provider (in place on the web, outside on the desktop surface),
// sign-in when needed, and its failure texts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { splitSignInProof } from '../../support/sign-in-proof.mjs';
import { pageSuite } from '../support/suite.mjs';
import { RECORD_WINDOW_OPEN, TRACK_RECORDER, fakeBridge, textOf } from '../support/browser.mjs';

const CHECKOUT = '/api/checkout';

describe('checkout start page', () => {
  const suite = pageSuite();
  const start = (query) => `${suite.site.origin}/checkout/${query}`;
  const waitForStatus = (page, text) =>
    page.waitForFunction((t) => document.getElementById('status').textContent === t, text);

  test('web: the provider page replaces the checkout page', async () => {
    suite.site.route(`POST ${CHECKOUT}`, { status: 200, json: { checkoutUrl: `${suite.site.origin}/provider-stand-in/` } });
    suite.site.page('/provider-stand-in/', '<!doctype html><title>provider</title><p>pay here</p>');
    const { page } = await suite.open({ initScripts: [TRACK_RECORDER] });
    await page.goto(`${suite.site.origin}/pricing/`);
    await page.goto(start('?planId=tavin&billing=monthly'));
    await page.waitForURL(`${suite.site.origin}/provider-stand-in/`);
    assert.deepEqual(suite.site.calls(CHECKOUT)[0].json, { planId: 'tavin', billing: 'monthly' });
    await page.goBack();
    assert.equal(new URL(page.url()).pathname, '/pricing/', 'the checkout page left no history entry');
  });

  test('no query: plan "pro", annual billing, texts and links', async () => {
    suite.site.route(`POST ${CHECKOUT}`, { status: 400, json: {} });
    const { page } = await suite.open({ initScripts: [TRACK_RECORDER] });
    await page.goto(start(''));
    await waitForStatus(page, 'Checkout is not configured yet. Please return to pricing and try again.');
    assert.deepEqual(suite.site.calls(CHECKOUT)[0].json, { planId: 'pro', billing: 'annual' });
    assert.equal(await textOf(page, '#summary'), 'Plan: pro. Billing: annual.');
    assert.equal(await page.locator('.brand').getAttribute('href'), '/');
    assert.equal(await page.getByRole('link', { name: 'Back to pricing' }).getAttribute('href'), '/pricing/');
    const tracked = await page.evaluate(() => window.__tracked);
    assert.deepEqual(
      tracked.map((e) => [e.eventType, e.eventName, e.elementKey, e.metadata]),
      [
        ['checkout', 'checkout_intent', 'pro', { planId: 'pro', billing: 'annual' }],
        ['checkout', 'checkout_failed', 'pro', { planId: 'pro', billing: 'annual', status: 400 }],
      ],
    );
  });

  const failures = [
    ['a reason from the service', { status: 409, json: { error: 'Plan is sold out.' } }, 'Plan is sold out. Please return to pricing and try again.'],
    ['2xx without checkoutUrl', { status: 200, json: { checkoutId: 'x' } }, 'Checkout is not configured yet. Please return to pricing and try again.'],
    ['401 without signInPath', { status: 401, json: {} }, 'Checkout is not configured yet. Please return to pricing and try again.'],
    ['a failed request', 'abort', 'Checkout could not start. Please return to pricing and try again.'],
  ];
  for (const [name, answer, text] of failures) {
    test(`failure: ${name}`, async () => {
      const { page } = await suite.open();
      if (answer === 'abort') await page.route(`**${CHECKOUT}`, (route) => route.abort());
      else suite.site.route(`POST ${CHECKOUT}`, answer);
      await page.goto(start('?plan=orlen&billing=weekly'));
      await waitForStatus(page, text);
      assert.equal(await textOf(page, '#summary'), 'Plan: orlen. Billing: annual.');
      assert.equal(new URL(page.url()).pathname, '/checkout/');
    });
  }

  test('web: sign-in needed replaces the page with the sign-in path', async () => {
    suite.site.route(`POST ${CHECKOUT}`, { status: 401, json: { signInPath: '/api/auth/google?return_to=%2Fcheckout%2F' } });
    const { page } = await suite.open({ initScripts: [TRACK_RECORDER] });
    await page.goto(start('?planId=brisca'));
    await page.waitForURL((url) => url.pathname === '/api/auth/google');
    assert.equal(new URL(page.url()).search, '?return_to=%2Fcheckout%2F');
  });

  describe('desktop surface', () => {
    const variants = [
      ['by the query', {}, '&surface=desktop'],
      ['by the shell marker', { desktopMarker: true }, ''],
    ];
    for (const [name, options, extra] of variants) {
      test(`${name}: payment opens in the user's browser and the page stays`, async () => {
        const checkoutUrl = 'https://pay.example.test/checkout/ch_1';
        suite.site.route(`POST ${CHECKOUT}`, { status: 200, json: { checkoutUrl } });
        const { page } = await suite.open({ ...options, initScripts: [fakeBridge(), TRACK_RECORDER] });
        await page.goto(start(`?planId=veltra&billing=monthly${extra}`));
        await waitForStatus(page, 'Opening payment in your browser. corvix will reopen after payment.');
        await page.waitForFunction(() => window.__bridgeCalls.length === 1);
        assert.deepEqual(await page.evaluate(() => window.__bridgeCalls), [
          { command: 'open_external', args: { url: checkoutUrl } },
        ]);
        assert.deepEqual(suite.site.calls(CHECKOUT)[0].json, { planId: 'veltra', billing: 'monthly', surface: 'desktop' });
        assert.equal(await page.locator('.brand').getAttribute('href'), '/?surface=desktop');
        assert.equal(await page.getByRole('link', { name: 'Back to pricing' }).getAttribute('href'), '/pricing/?surface=desktop');
        assert.equal(new URL(page.url()).pathname, '/checkout/');
        const names = await page.evaluate(() => window.__tracked.map((e) => e.eventName));
        assert.deepEqual(names, ['checkout_intent', 'checkout_created', 'checkout_redirected']);
      });
    }

    test('sign-in needed without a bridge opens a new browsing context', async () => {
      suite.site.route(`POST ${CHECKOUT}`, { status: 401, json: { signInPath: '/api/auth/google' } });
      const { page } = await suite.open({ initScripts: [RECORD_WINDOW_OPEN] });
      await page.goto(start('?planId=tavin&surface=desktop'));
      await waitForStatus(page, 'Redirecting to Google login so the plan can attach to your account...');
      await page.waitForFunction(() => window.__opened.length === 1);
      const [opened] = await page.evaluate(() => window.__opened);
      assert.deepEqual({ name: opened.name, features: opened.features }, { name: '_blank', features: 'noopener,noreferrer' });
      assert.deepEqual(await splitSignInProof(page, opened.url), {
        address: `${suite.site.origin}/api/auth/google?return_to=%2Fpricing%2F%3Fsurface%3Ddesktop&surface=desktop`,
        bound: true,
      });
    });
  });
});
