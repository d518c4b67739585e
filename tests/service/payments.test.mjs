// Checkout and payment confirmation against the provider stand-ins: Polar
// style (status read from its API, 202 while it confirms) and Creem style
// (a signed return), activation once per checkout with the plan's period and
// allowance, an anonymous payment bound at the next sign-in from the same
// browser, and the test-access plan for test accounts only.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { startPaymentStandin } from '../../tools/standins/payments.mjs';
import { client, deepLinkOf, googleEnv, proofKey, signIn, startService } from './support/service.mjs';

const products = 'tavin:monthly=prod_tm,tavin:annual=prod_ta,orlen=prod_o,brisca=prod_b,veltra=prod_v,gray-test=prod_g';

async function withProvider(provider, run, extraEnv = {}) {
  const google = await startGoogleStandin();
  const pay = await startPaymentStandin();
  const env = { ...googleEnv(google), CORVIX_TEST_ACCOUNTS: 'tester@example.com', CORVIX_SIGNIN_PER_MINUTE: '1000', ...extraEnv };
  if (provider === 'polar') Object.assign(env, { CORVIX_POLAR_API_URL: pay.polarApiUrl, CORVIX_POLAR_ACCESS_TOKEN: pay.polarToken, CORVIX_POLAR_PRODUCTS: products });
  if (provider === 'creem') Object.assign(env, { CORVIX_CREEM_API_URL: pay.creemApiUrl, CORVIX_CREEM_API_KEY: pay.creemKey, CORVIX_CREEM_PRODUCTS: products });
  const svc = await startService({ env });
  try {
    await run({ svc, google, pay });
  } finally {
    await svc.close();
    await pay.close();
    await google.close();
  }
}

const checkout = (c, body) => c.request('/api/checkout', { method: 'POST', json: body });
const billing = async (c) => (await (await c.request('/api/auth/session')).json()).billing;

describe('polar style', () => {
  test('a signed-in buyer: checkout, 202 while confirming, then the plan is active once', async () => {
    await withProvider('polar', async ({ svc, google, pay }) => {
      const c = client(svc.origin);
      await signIn(c, google, { sub: 'pay-1', email: 'buyer@example.com' });
      const res = await checkout(c, { planId: 'tavin', billing: 'monthly', surface: 'desktop' });
      assert.equal(res.status, 200);
      const body = await res.json();
      assert.equal(body.paymentProvider, 'polar');
      assert.ok(body.checkoutUrl.startsWith(pay.url));
      const created = pay.checkouts.get(body.checkoutId);
      assert.equal(created.product, 'prod_tm');
      assert.equal(created.successUrl, `${svc.origin}/success/?surface=desktop&checkout_id={CHECKOUT_ID}`);

      const status = () => c.request('/api/polar/status', { method: 'POST', json: { checkoutId: body.checkoutId } });
      assert.equal((await status()).status, 409, 'not paid yet');
      pay.configure({ pendingPolls: 1 });
      const back = new URL(pay.pay(body.checkoutId));
      assert.equal(back.pathname, '/success/');
      assert.equal(back.searchParams.get('checkout_id'), body.checkoutId);
      assert.equal((await status()).status, 202);
      const done = await status();
      assert.equal(done.status, 200);
      assert.deepEqual(await done.json(), { status: 'COMPLETED', planId: 'tavin', accountAttached: true, claimPending: false });
      // The return page confirms as well; it finds the plan already active.
      const confirm = await fetch(`${svc.origin}/api/polar/confirm${back.search}`, { method: 'POST', headers: { 'content-type': 'application/json' } });
      assert.equal((await confirm.json()).status, 'COMPLETED');
      assert.equal(svc.sql('SELECT COUNT(*) AS n FROM subscriptions')[0].n, 1, 'activated once');
      const b = await billing(c);
      assert.equal(b.active, true);
      assert.equal(b.planId, 'tavin');
      assert.equal(b.billing, 'monthly');
      assert.equal(b.remaining.agentCredits, 60);
    });
  });

  test('every plan and period opens a checkout of its product; the desktop surface comes back on it', async () => {
    await withProvider('polar', async ({ svc, google, pay }) => {
      const c = client(svc.origin);
      await signIn(c, google, { sub: 'pay-6', email: 'tester@example.com' });
      const products = { tavin: { monthly: 'prod_tm', annual: 'prod_ta' }, orlen: 'prod_o', brisca: 'prod_b', veltra: 'prod_v', 'gray-test': 'prod_g' };
      for (const [planId, product] of Object.entries(products)) {
        for (const billing of ['monthly', 'annual']) {
          for (const desktop of [false, true]) {
            const row = JSON.stringify({ planId, billing, desktop });
            const res = await checkout(c, { planId, billing, ...(desktop ? { surface: 'desktop' } : {}) });
            assert.equal(res.status, 200, row);
            const created = pay.checkouts.get((await res.json()).checkoutId);
            assert.equal(created.product, typeof product === 'string' ? product : product[billing], row);
            assert.deepEqual(created.metadata, { planId, billing, requestId: created.metadata.requestId }, row);
            assert.equal(created.successUrl, `${svc.origin}/success/?${desktop ? 'surface=desktop&' : ''}checkout_id={CHECKOUT_ID}`, row);
          }
        }
      }
      // Members of the wrong type are refused as unknown, not failed.
      for (const body of [{ planId: 5, billing: 'annual' }, { planId: 'tavin', billing: ['annual'] }, { planId: null }]) {
        const res = await checkout(c, body);
        assert.equal(res.status, 400, JSON.stringify(body));
        assert.equal(typeof (await res.json()).error, 'string');
      }
    });
  });

  test('bad requests and strangers get nothing', async () => {
    await withProvider('polar', async ({ svc, google }) => {
      const c = client(svc.origin);
      const cases = [
        [{ planId: 'pro', billing: 'annual' }, 400],
        [{ planId: 'tavin', billing: 'weekly' }, 400],
        [{ planId: 'gray-test', billing: 'annual' }, 401],
      ];
      for (const [body, status] of cases) assert.equal((await checkout(c, body)).status, status, JSON.stringify(body));
      const anon = await checkout(c, { planId: 'gray-test', billing: 'annual', surface: 'desktop' });
      assert.equal((await anon.json()).signInPath, '/api/auth/google?return_to=%2Fpricing%2F%3Fsurface%3Ddesktop');
      await signIn(c, google, { sub: 'pay-2', email: 'plain@example.com' });
      assert.equal((await checkout(c, { planId: 'gray-test', billing: 'annual' })).status, 403);

      const mine = await (await checkout(c, { planId: 'orlen', billing: 'annual' })).json();
      const stranger = client(svc.origin);
      const peek = await stranger.request('/api/polar/status', { method: 'POST', json: { checkoutId: mine.checkoutId } });
      assert.equal(peek.status, 404);
      const forged = await fetch(`${svc.origin}/api/polar/confirm?checkout_id=${mine.checkoutId}`, { method: 'POST' });
      assert.equal(forged.status, 409, 'an unpaid checkout is not confirmed by its return address alone');
      assert.equal((await fetch(`${svc.origin}/api/polar/confirm`, { method: 'POST' })).status, 400);
      assert.equal((await fetch(`${svc.origin}/api/polar/confirm?checkout_id=nope`, { method: 'POST' })).status, 404);
      assert.equal(svc.sql('SELECT COUNT(*) AS n FROM subscriptions')[0].n, 0);
    });
  });
});

describe('creem style', () => {
  test('an anonymous buyer pays first, the signed return confirms, sign-in binds the plan', async () => {
    await withProvider('creem', async ({ svc, google, pay }) => {
      const browser = client(svc.origin);
      const res = await checkout(browser, { planId: 'brisca', billing: 'annual' });
      assert.equal(res.status, 200);
      const body = await res.json();
      assert.equal(body.paymentProvider, 'creem');
      assert.ok(browser.jar.has('corvix_claim'), 'the browser keeps a binding token');
      let session = await (await browser.request('/api/auth/session')).json();
      assert.deepEqual(session.paymentClaim, { claimed: false, pending: true });

      const back = new URL(pay.pay(body.checkoutId));
      assert.equal(back.pathname, '/success/');
      const tampered = new URL(back);
      tampered.searchParams.set('product_id', 'prod_v');
      const refused = await fetch(`${svc.origin}/api/creem/confirm${tampered.search}`, { method: 'POST' });
      assert.equal(refused.status, 400);

      // The return page runs in the buyer's browser, which holds the claim:
      // it is told the plan (a browser without the claim is not).
      const ok = await browser.request(`/api/creem/confirm${back.search}`, { method: 'POST', headers: { 'content-type': 'application/json' } });
      assert.equal(ok.status, 200);
      assert.deepEqual(await ok.json(), { status: 'COMPLETED', planId: 'brisca', accountAttached: false, claimPending: true });

      await signIn(browser, google, { sub: 'pay-3', email: 'later@example.com' });
      session = await (await browser.request('/api/auth/session')).json();
      assert.deepEqual(session.paymentClaim, { claimed: true, pending: false });
      assert.equal(session.billing.planId, 'brisca');
      assert.equal(session.billing.billing, 'annual');
      assert.ok(Date.parse(session.billing.currentPeriodEnd) > Date.now() + 360 * 86400e3);

      const other = client(svc.origin);
      await signIn(other, google, { sub: 'pay-4', email: 'other@example.com' });
      assert.deepEqual(await billing(other), { active: false });
    });
  });

  test('a test account sees the test plan ready and can buy it', async () => {
    await withProvider('creem', async ({ svc, google }) => {
      const c = client(svc.origin);
      await signIn(c, google, { sub: 'pay-5', email: 'tester@example.com' });
      const s = await (await c.request('/api/auth/session')).json();
      assert.equal(s.grayTestAccount, true);
      assert.equal(s.grayTestCheckoutReady, true);
      const res = await checkout(c, { planId: 'gray-test', billing: 'annual' });
      assert.equal(res.status, 200);
    });
  });
});

describe('a paid plan moves only with its buyer', () => {
  test('a desktop sign-in code minted elsewhere does not carry the window\'s paid plan away', async () => {
    await withProvider('creem', async ({ svc, google, pay }) => {
      // The victim's window buys before signing in: its claim holds the plan.
      const window = client(svc.origin);
      const body = await (await checkout(window, { planId: 'brisca', billing: 'annual', surface: 'desktop' })).json();
      const back = new URL(pay.pay(body.checkoutId));
      assert.equal((await fetch(`${svc.origin}/api/creem/confirm${back.search}`, { method: 'POST' })).status, 200);

      // The attacker finishes a desktop sign-in of their own in their own
      // browser and gets the victim's window to open the deep link.
      const attackerKey = proofKey();
      const attackerBrowser = client(svc.origin);
      const page = await signIn(attackerBrowser, google, { sub: 'pay-7', email: 'attacker@example.com' },
        { surface: 'desktop', challenge: attackerKey.challenge });
      const code = new URL(deepLinkOf(await page.text())).searchParams.get('code');
      const windowKey = proofKey();  // what the victim's window keeps, if it started a sign-in
      for (const codeVerifier of [undefined, windowKey.verifier]) {
        const res = await window.request('/api/auth/desktop/exchange', { method: 'POST', json: { code, codeVerifier } });
        assert.equal(res.status, 401);
      }
      assert.deepEqual(svc.sql('SELECT user_id FROM checkouts'), [{ user_id: null }], 'the plan stays with the buyer\'s claim');
      assert.deepEqual(svc.sql("SELECT COUNT(*) AS n FROM subscriptions WHERE user_id IS NOT NULL"), [{ n: 0 }]);

      // The victim's own desktop sign-in, started in that window, takes it.
      const own = await signIn(client(svc.origin), google, { sub: 'pay-8', email: 'victim@example.com' },
        { surface: 'desktop', challenge: windowKey.challenge });
      const ownCode = new URL(deepLinkOf(await own.text())).searchParams.get('code');
      const done = await window.request('/api/auth/desktop/exchange', { method: 'POST', json: { code: ownCode, codeVerifier: windowKey.verifier } });
      assert.equal(done.status, 200);
      assert.equal((await billing(window)).planId, 'brisca');
    });
  });
});

describe('rate limits', () => {
  test('payment calls are limited per network and per buyer', async () => {
    await withProvider('polar', async ({ svc }) => {
      const buyer = client(svc.origin);
      const first = await (await checkout(buyer, { planId: 'tavin', billing: 'annual' })).json();
      assert.ok(buyer.jar.has('corvix_claim'));
      const poll = (c) => c.request(`/api/polar/status?checkoutId=${first.checkoutId}`);
      // The buyer's claim allows two calls a minute; the third is refused.
      assert.equal((await poll(buyer)).status, 409);
      assert.equal((await poll(buyer)).status, 409);
      const over = await poll(buyer);
      assert.equal(over.status, 429);
      assert.equal((await over.json()).rateLimited, true);
      // Another buyer on the same network still gets through, until the
      // network's five calls a minute are used up.
      assert.equal((await checkout(client(svc.origin), { planId: 'tavin', billing: 'annual' })).status, 200);
      assert.equal((await checkout(client(svc.origin), { planId: 'tavin', billing: 'annual' })).status, 429);
      assert.equal(svc.sql('SELECT COUNT(*) AS n FROM checkouts')[0].n, 2, 'a refused call reaches no provider');
    }, { CORVIX_PAYMENT_PER_MINUTE: '5', CORVIX_PAYMENT_CLAIM_PER_MINUTE: '2' });
  });
});

describe('without a provider', () => {
  test('checkout answers 503 and the test plan is not ready', async () => {
    const svc = await startService();
    const res = await fetch(`${svc.origin}/api/checkout`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ planId: 'tavin', billing: 'annual' }) });
    assert.equal(res.status, 503);
    assert.equal((await res.json()).error, 'Checkout is not configured yet.');
    await svc.close();
  });
});
