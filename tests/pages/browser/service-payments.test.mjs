// Payments through the pages against the real service and the payment
// provider stand-ins: the web road with the provider's page in the pricing
// page's modal frame (Polar style with 202 answers while it confirms, Creem
// style with its signed return), and the desktop road of the checkout start
// page up to the billing deep link that hands control back to the shell.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeBridge, launchBrowser, textOf } from '../support/browser.mjs';
import { launchService, serviceBinary } from '../../support/service.mjs';
import { startPaymentStandin } from '../../../tools/standins/payments.mjs';

const skip = serviceBinary() ? false : 'the service is not part of this build';
const PRODUCTS = 'tavin=prod_t,orlen=prod_o,brisca=prod_b,veltra=prod_v';

for (const provider of ['polar', 'creem']) {
  describe(`${provider}-style payments through the pages on the real service`, { skip }, () => {
    let pay;
    let service;
    let browser;
    const contexts = [];

    before(async () => {
      pay = await startPaymentStandin();
      const env =
        provider === 'polar'
          ? { CORVIX_POLAR_API_URL: pay.polarApiUrl, CORVIX_POLAR_ACCESS_TOKEN: pay.polarToken, CORVIX_POLAR_PRODUCTS: PRODUCTS }
          : { CORVIX_CREEM_API_URL: pay.creemApiUrl, CORVIX_CREEM_API_KEY: pay.creemKey, CORVIX_CREEM_PRODUCTS: PRODUCTS };
      service = await launchService({ label: 'pages', env: { ...env, CORVIX_PAYMENT_PROVIDER: provider } });
      browser = await launchBrowser();
    });
    after(async () => {
      await browser?.close();
      await service?.close();
      await pay?.close();
    });
    afterEach(async () => {
      for (const context of contexts.splice(0)) await context.close();
    });

    async function open(initScripts = []) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
      contexts.push(context);
      for (const script of initScripts) await context.addInitScript(script);
      return context.newPage();
    }

    /** The stored subscriptions of a plan; each test buys its own plan. */
    const subscriptions = (planId) => service.sql(`SELECT plan_id, billing, status FROM subscriptions WHERE plan_id = '${planId}'`);

    test('web: the payment in the modal frame is confirmed and the workspace opens', async () => {
      // A Polar-style checkout is read as still confirming twice before it succeeds.
      pay.configure({ pendingPolls: provider === 'polar' ? 2 : 0 });
      const page = await open();
      await page.goto(`${service.origin}/pricing/`);
      await page.getByRole('button', { name: 'Monthly' }).click();
      await page.locator('a[data-checkout="brisca"]').click();
      await page.waitForFunction(() => document.getElementById('checkoutFrameWrap').classList.contains('is-loaded'));
      assert.equal(await textOf(page, '#checkoutModalTitle'), 'Brisca monthly checkout');
      assert.equal(await page.locator('#checkoutModal').getAttribute('data-payment-provider'), provider);
      const checkoutId = await page.locator('#checkoutModal').getAttribute('data-checkout-id');
      assert.ok(pay.checkouts.has(checkoutId));

      await page.frameLocator('#checkoutFrame').locator('#pay').click();
      await page.waitForURL((url) => url.origin === service.origin && url.pathname === '/', { timeout: 30000 });
      assert.deepEqual(subscriptions('brisca'), [{ plan_id: 'brisca', billing: 'monthly', status: 'active' }]);
      // Bought before signing in: the plan waits in this browser for the account.
      const session = await page.evaluate(async () => (await fetch('/api/auth/session')).json());
      assert.equal(session.authenticated, false);
    });

    test('desktop: checkout opens in the user\'s browser and the return hands over the billing deep link', async () => {
      pay.configure({ pendingPolls: 0 });
      const windowPage = await open([fakeBridge()]);
      await windowPage.goto(`${service.origin}/checkout/?planId=tavin&billing=annual&surface=desktop`);
      await windowPage.waitForFunction(() => window.__bridgeCalls.length === 1);
      const [call] = await windowPage.evaluate(() => window.__bridgeCalls);
      assert.equal(call.command, 'open_external');
      assert.ok(call.args.url.startsWith(pay.url), call.args.url);
      assert.equal(await textOf(windowPage, '#status'), 'Opening payment in your browser. corvix will reopen after payment.');

      // The user's browser pays; the provider returns to the confirmation page.
      const browserPage = await open();
      const deepLink = browserPage.waitForRequest((r) => r.url().startsWith('corvix:'), { timeout: 30000 });
      await browserPage.goto(call.args.url);
      await browserPage.locator('#pay').click();
      const link = new URL((await deepLink).url());
      assert.equal(link.host + link.pathname, 'billing/success');
      const checkoutId = link.searchParams.get('checkout_id');
      assert.ok(pay.checkouts.has(checkoutId), link.href);
      assert.deepEqual(
        [...link.searchParams.keys()],
        provider === 'creem' ? ['checkout_id', 'order_id'] : ['checkout_id'],
      );
      assert.deepEqual(subscriptions('tavin'), [{ plan_id: 'tavin', billing: 'annual', status: 'active' }]);
    });
  });
}
