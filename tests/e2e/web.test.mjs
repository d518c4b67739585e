// The web roads, end to end in Debian's chromium alone: Google sign-in from
// the workspace, and payment in the pricing page's embedded frame with the
// confirmation retried while the provider answers "still confirming" (202),
// against the real service over https on a free loopback port, with Google
// and the payment providers played by the local stand-ins.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import {
  CHROMIUM_ARGS, makeCertificate, removeTree, startService, startStandins, tempRoot,
} from './support/rig.mjs';

let root;
let certDir;
let browser;

before(async () => {
  root = await tempRoot('web');
  certDir = makeCertificate(root);
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS, // playwright starts it on a fresh temporary profile
  });
});

after(async () => {
  await browser?.close();
  await removeTree(root);
});

// A service with its stand-ins, `provider` taking the checkouts.
function withService(provider, run) {
  return async () => {
    const standins = await startStandins(provider);
    const service = await startService({ root, certDir, env: standins.env });
    const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 1280, height: 900 } });
    try {
      await run({ standins, service, page: await context.newPage() });
    } finally {
      await context.close();
      await service.close();
      await standins.stop();
    }
  };
}

const authLabel = (page) => page.locator('[data-auth-label]');
const meterName = (page) => page.locator('[data-plan-meter-name]');

// Signs in from the workspace page the way a person does: "Login", Google's
// consent (granted by the stand-in), and back to the workspace.
async function signInFromWorkspace(page, standins, profile) {
  standins.google.setProfile(profile);
  await assert.doesNotReject(authLabel(page).filter({ hasText: 'Login' }).waitFor());
  await page.locator('[data-auth-button]').click();
  await authLabel(page).filter({ hasText: profile.name }).waitFor();
}

// Status answers of the confirmation requests the page makes.
function recordStatuses(page, pathname) {
  const statuses = [];
  page.on('response', (response) => {
    if (new URL(response.url()).pathname === pathname) statuses.push(response.status());
  });
  return statuses;
}

describe('web sign-in', () => {
  test('Login leaves for Google and returns to the workspace signed in', withService('polar', async ({ standins, service, page }) => {
    await page.goto(`${service.url}/?panel=account`);
    await signInFromWorkspace(page, standins, { sub: 'web-1', email: 'web@example.com', name: 'Web Person', picture: '' });
    assert.equal(page.url(), `${service.url}/?panel=account`, 'back on the page it started from');
    await meterName(page).filter({ hasText: 'Upgrade plan' }).waitFor();
    assert.equal(await page.locator('[data-auth-button]').getAttribute('title'), 'web@example.com');
    const session = await page.evaluate(() => fetch('/api/auth/session').then((r) => r.json()));
    assert.equal(session.authenticated, true);
    assert.deepEqual(session.billing, { active: false });
  }));
});

describe('web payment', () => {
  test('Polar style in the frame: the return is seen, 202 retried, the plan shows', withService('polar', async ({ standins, service, page }) => {
    await page.goto(`${service.url}/`);
    await signInFromWorkspace(page, standins, { sub: 'web-2', email: 'buyer@example.com', name: 'Buyer', picture: '' });
    standins.pay.configure({ pendingPolls: 4 });
    const statuses = recordStatuses(page, '/api/polar/status');

    await page.goto(`${service.url}/pricing/`);
    await page.locator('button[data-billing="monthly"]').click();
    await page.locator('a[data-checkout="orlen"]').click();
    await page.locator('#checkoutModalTitle').filter({ hasText: 'Orlen monthly checkout' }).waitFor();
    const modal = page.locator('#checkoutModal');
    const checkoutId = await modal.getAttribute('data-checkout-id');
    assert.equal(await modal.getAttribute('data-payment-provider'), 'polar');
    const frame = page.frameLocator('#checkoutFrame');
    await frame.locator('#pay').click();

    // While the provider confirms, the page says so and asks again.
    await page.locator('#checkoutModalStatus').filter({ hasText: 'Payment received. Confirming access...' }).waitFor();
    await page.waitForURL(`${service.url}/`);
    await meterName(page).filter({ hasText: 'Orlen' }).waitFor();
    assert.equal(await page.locator('[data-plan-meter]').getAttribute('data-plan'), 'orlen');
    assert.equal(statuses[0], 202, JSON.stringify(statuses));
    assert.ok(statuses.length >= 2, `the status was asked again: ${JSON.stringify(statuses)}`);

    const [row] = service.sql(`SELECT plan_id, billing, provider, checkout_id FROM subscriptions`);
    assert.deepEqual(row, { plan_id: 'orlen', billing: 'monthly', provider: 'polar', checkout_id: checkoutId });
    const billing = (await page.evaluate(() => fetch('/api/auth/session').then((r) => r.json()))).billing;
    assert.equal(billing.remaining.agentCredits, 150);
    const days = (Date.parse(billing.currentPeriodEnd) - Date.now()) / 86400e3;
    assert.ok(days > 27 && days <= 31, `a month's period, ${days} days`);
  }));

  test('Creem style, paid before sign-in: the frame\'s message, 202 retried, the plan bound at sign-in',
    withService('creem', async ({ standins, service, page }) => {
      standins.pay.configure({ pendingPolls: 2 });
      const statuses = recordStatuses(page, '/api/creem/status');
      await page.goto(`${service.url}/pricing/`);
      await page.locator('a[data-checkout="brisca"]').click();
      const frame = page.frameLocator('#checkoutFrame');
      await frame.locator('#pay').click();
      await page.waitForURL(`${service.url}/?panel=account&payment=claim`);
      assert.deepEqual(statuses, [202, 202, 200]);

      // Paid, but no account yet: My corvix says the plan waits for sign-in;
      // signing in from this browser binds the plan.
      await page.getByText('Your plan waits for sign-in').waitFor();
      await meterName(page).filter({ hasText: 'Upgrade plan' }).waitFor();
      await signInFromWorkspace(page, standins, { sub: 'web-3', email: 'later@example.com', name: 'Later Buyer', picture: '' });
      await meterName(page).filter({ hasText: 'Brisca' }).waitFor();
      await page.goto(`${service.url}/pricing/`);
      await page.locator('#checkoutStatus').filter({ hasText: 'Payment linked to your account. Workspace access is ready.' }).waitFor();
      const rows = service.sql('SELECT s.plan_id, s.billing, u.email FROM subscriptions s JOIN users u ON u.id = s.user_id');
      assert.deepEqual(rows, [{ plan_id: 'brisca', billing: 'annual', email: 'later@example.com' }]);
    }));
});
