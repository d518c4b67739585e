// The pricing page in chromium: figures and the billing toggle, the checkout
// request on the web and on the desktop surface, the embedded payment in the
// modal frame with both providers' end signals and the 202 retries, the
// modal's closers, and the account-only test-access card.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { splitSignInProof } from '../../support/sign-in-proof.mjs';
import { pageSuite } from '../support/suite.mjs';
import { RECORD_WINDOW_OPEN, TRACK_RECORDER, fakeBridge, textOf } from '../support/browser.mjs';
import { startProviders } from '../support/providers.mjs';

const CHECKOUT = '/api/checkout';

describe('pricing page', () => {
  const suite = pageSuite();
  let providers;
  before(async () => {
    providers = await startProviders();
  });
  after(() => providers.close());

  const pricing = (query = '') => `${suite.site.origin}/pricing/${query}`;
  const status = (page) => textOf(page, '#checkoutStatus');

  async function openPricing(options = {}, query = '') {
    const opened = await suite.open({ ...options, initScripts: [TRACK_RECORDER, ...(options.initScripts || [])] });
    await opened.page.goto(pricing(query));
    return opened;
  }

  function answerCheckout(style, checkoutId, extra = {}) {
    suite.site.route(`POST ${CHECKOUT}`, {
      status: 200,
      json: {
        checkoutUrl: providers.checkoutUrl(style, checkoutId || 'none', `${suite.site.origin}/success/`),
        ...(checkoutId ? { checkoutId } : {}),
        ...extra,
      },
    });
  }

  test('the billing toggle switches every figure and clears the status line', async () => {
    const { page, errors } = await openPricing();
    assert.equal(await textOf(page, '[data-due="veltra"]'), '$1,170.12 billed annually');
    assert.equal(await textOf(page, '[data-price="tavin"]'), '$9.31 /month');
    await page.evaluate(() => (document.getElementById('checkoutStatus').textContent = 'old line'));

    await page.getByRole('button', { name: 'Monthly' }).click();
    assert.equal(await textOf(page, '[data-price="tavin"]'), '$13.30 /month');
    assert.equal(await textOf(page, '[data-was="tavin"]'), 'No annual commitment');
    assert.equal(await textOf(page, '[data-due="tavin"]'), '$13.30 billed monthly');
    const link = page.locator('a[data-checkout="tavin"]');
    assert.equal(await link.textContent(), 'Checkout Tavin monthly');
    assert.equal(await link.getAttribute('href'), '/checkout/?planId=tavin&billing=monthly');
    assert.equal(await status(page), '');
    assert.ok(await page.locator('[data-billing="monthly"]').evaluate((b) => b.classList.contains('is-active')));

    await page.getByRole('button', { name: /Annual/ }).click();
    assert.equal(await textOf(page, '[data-price="tavin"]'), '$9.31 /month');
    assert.equal(await textOf(page, '[data-was="tavin"]'), '$13.30 with monthly billing');
    assert.equal(await textOf(page, '[data-due="tavin"]'), '$111.72 billed annually');
    assert.ok(!(await page.locator('[data-billing="monthly"]').evaluate((b) => b.classList.contains('is-active'))));

    const tracked = await page.evaluate(() => window.__tracked);
    assert.deepEqual(
      tracked.map((e) => [e.eventType, e.eventName, e.elementKey, e.metadata.billing]),
      [
        ['pricing', 'pricing_toggle', 'monthly', 'monthly'],
        ['pricing', 'pricing_toggle', 'annual', 'annual'],
      ],
    );
    assert.deepEqual(errors, []);
  });

  test('layout at the breakpoints: plan columns, title size, card height', async () => {
    const rows = [
      // [viewport width, columns, title size, card minimum height]
      [1400, 4, '60px', '456px'],
      [1221, 4, '60px', '456px'],
      [1220, 2, '54px', '430px'],
      [761, 2, '54px', '430px'],
      [760, 1, '43px', '0px'],
    ];
    const { page } = await suite.open();
    await page.goto(pricing());
    for (const [width, columns, title, cardHeight] of rows) {
      await page.setViewportSize({ width, height: 900 });
      const got = await page.evaluate(() => ({
        columns: getComputedStyle(document.querySelector('.plans')).gridTemplateColumns.split(' ').length,
        title: getComputedStyle(document.querySelector('h1')).fontSize,
        cardHeight: getComputedStyle(document.querySelector('.card')).minHeight,
      }));
      assert.deepEqual(got, { columns, title, cardHeight }, `at ${width}px`);
    }
  });

  test('checkout buttons stay on one line and line up across a row, in both periods', async () => {
    const { page } = await suite.open();
    await page.goto(pricing());
    for (const width of [1540, 1280, 1221, 1220, 900, 761, 390]) {
      await page.setViewportSize({ width, height: 900 });
      for (const period of ['Monthly', 'Annual']) {
        await page.getByRole('button', { name: period }).click();
        const buttons = await page.locator('.card a[data-checkout]').evaluateAll((links) =>
          links.map((link) => {
            const rect = link.getBoundingClientRect();
            const line = parseFloat(getComputedStyle(link).lineHeight) || parseFloat(getComputedStyle(link).fontSize) * 1.2;
            const lines = Math.round((link.clientHeight - parseFloat(getComputedStyle(link).paddingTop) - parseFloat(getComputedStyle(link).paddingBottom)) / line);
            const row = Math.round(link.closest('.card').getBoundingClientRect().top);
            return { text: link.textContent, row, top: Math.round(rect.top), height: Math.round(rect.height), lines, overflows: link.scrollWidth > link.clientWidth + 1 };
          }),
        );
        const where = `${period} at ${width}px`;
        for (const b of buttons) {
          assert.equal(b.lines, 1, `"${b.text}" takes one line, ${where}`);
          assert.equal(b.overflows, false, `"${b.text}" fits its button, ${where}`);
        }
        assert.equal(new Set(buttons.map((b) => b.height)).size, 1, `one button height, ${where}`);
        for (const row of new Set(buttons.map((b) => b.row))) {
          const tops = new Set(buttons.filter((b) => b.row === row).map((b) => b.top));
          assert.equal(tops.size, 1, `the buttons of a row line up, ${where}: ${JSON.stringify(buttons)}`);
        }
      }
    }
  });

  describe('checkout request', () => {
    const desktopVariants = [
      ['the query', {}, '?surface=desktop'],
      ['the shell marker', { desktopMarker: true }, ''],
    ];
    for (const [name, options, query] of desktopVariants) {
      test(`desktop surface by ${name}: links, request body, and payment in the user's browser`, async () => {
        answerCheckout('polar', 'ch_d');
        const { page } = await openPricing({ ...options, initScripts: [fakeBridge()] }, query);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.surface), 'desktop');
        for (const id of ['tavin', 'orlen', 'brisca', 'veltra']) {
          const href = await page.locator(`a[data-checkout="${id}"]`).getAttribute('href');
          assert.equal(href, `/checkout/?planId=${id}&billing=annual&surface=desktop`);
        }
        await page.locator('a[data-checkout="orlen"]').click();
        await page.waitForFunction(() => window.__bridgeCalls.length === 1);
        assert.deepEqual(suite.site.calls(CHECKOUT)[0].json, { planId: 'orlen', billing: 'annual', surface: 'desktop' });
        const [call] = await page.evaluate(() => window.__bridgeCalls);
        assert.equal(call.command, 'open_external');
        assert.equal(call.args.url, providers.checkoutUrl('polar', 'ch_d', `${suite.site.origin}/success/`));
        assert.equal(await page.locator('#checkoutModal').evaluate((d) => d.open), false);
        assert.equal(new URL(page.url()).pathname, '/pricing/');
      });
    }

    test('web: no surface in links or request body', async () => {
      suite.site.route(`POST ${CHECKOUT}`, { status: 503, json: {} });
      const { page } = await openPricing();
      assert.equal(await page.locator('a[data-checkout="orlen"]').getAttribute('href'), '/checkout/?planId=orlen&billing=annual');
      await page.getByRole('button', { name: 'Monthly' }).click();
      await page.locator('a[data-checkout="veltra"]').click();
      await page.waitForFunction(() => document.getElementById('checkoutStatus').classList.contains('is-error'));
      assert.deepEqual(suite.site.calls(CHECKOUT)[0].json, { planId: 'veltra', billing: 'monthly' });
      assert.equal(suite.site.calls(CHECKOUT)[0].headers['content-type'], 'application/json');
    });

    test('sign-in needed on the desktop surface opens sign-in outside, returning to pricing', async () => {
      suite.site.route(`POST ${CHECKOUT}`, { status: 401, json: { signInPath: '/api/auth/google' } });
      const { page } = await openPricing({ initScripts: [fakeBridge('Command open_external not allowed by ACL'), RECORD_WINDOW_OPEN] }, '?surface=desktop');
      await page.locator('a[data-checkout="tavin"]').click();
      await page.waitForFunction(() => window.__opened.length === 1);
      const expected = `${suite.site.origin}/api/auth/google?return_to=%2Fpricing%2F%3Fsurface%3Ddesktop&surface=desktop`;
      // The bridge refused, so the page fell back to a new browsing context;
      // both got the start bound to this window by its proof key.
      const [bridged] = await page.evaluate(() => window.__bridgeCalls.map((c) => c.args.url));
      const [opened] = await page.evaluate(() => window.__opened);
      assert.equal(opened.url, bridged);
      assert.deepEqual({ name: opened.name, features: opened.features }, { name: '_blank', features: 'noopener,noreferrer' });
      assert.deepEqual(await splitSignInProof(page, opened.url), { address: expected, bound: true });
      assert.equal(await status(page), 'This plan needs account sign-in first. Redirecting to Google login...');
      assert.equal(new URL(page.url()).pathname, '/pricing/');
    });

    test('sign-in needed on the web navigates to the sign-in path', async () => {
      suite.site.route(`POST ${CHECKOUT}`, {
        status: 401,
        json: { signInPath: '/api/auth/google?return_to=%2Fpricing%2F' },
      });
      const { page } = await openPricing();
      await page.locator('a[data-checkout="tavin"]').click();
      await page.waitForURL((url) => url.pathname === '/api/auth/google');
      assert.equal(new URL(page.url()).search, '?return_to=%2Fpricing%2F');
      await page.goBack();
      assert.equal(new URL(page.url()).pathname, '/pricing/', 'a new history entry');
    });

    const failures = [
      ['2xx without checkoutUrl, with an error', { status: 200, json: { error: 'Plan unavailable.' } }, 'Plan unavailable. Please try again.', 200],
      ['a server error without a reason', { status: 500, body: 'no json' }, 'Checkout could not start. Please try again.', 500],
      ['a failed request', 'abort', 'Checkout could not start. Please try again.', 'network'],
    ];
    for (const [name, answer, text, code] of failures) {
      test(`failure: ${name}`, async () => {
        const { page } = await openPricing();
        if (answer === 'abort') await page.route(`**${CHECKOUT}`, (route) => route.abort());
        else suite.site.route(`POST ${CHECKOUT}`, answer);
        const link = page.locator('a[data-checkout="brisca"]');
        await link.click();
        await page.waitForFunction((t) => document.getElementById('checkoutStatus').textContent === t, text);
        assert.ok(await page.locator('#checkoutStatus').evaluate((el) => el.classList.contains('is-error')));
        assert.equal(await link.textContent(), 'Checkout Brisca annual');
        assert.equal(await link.getAttribute('aria-disabled'), null);
        assert.equal(await page.locator('a[data-checkout].is-loading').count(), 0);
        const events = await page.evaluate(() => window.__tracked.map((e) => [e.eventName, e.metadata.planId, e.metadata.status]));
        assert.deepEqual(events, [
          ['checkout_intent', 'brisca', undefined],
          ['checkout_failed', 'brisca', code],
        ]);
      });
    }

    test('while a checkout is starting every link is busy and a second click starts nothing', async () => {
      const held = suite.site.hold({ status: 500, json: {} });
      suite.site.route(`POST ${CHECKOUT}`, held.handler);
      const { page } = await openPricing();
      await page.locator('a[data-checkout="tavin"]').click();
      assert.equal(await textOf(page, 'a[data-checkout="tavin"]'), 'Opening checkout...');
      assert.equal(await page.locator('a[data-checkout].is-loading').count(), 4);
      assert.equal(await status(page), 'Opening payment page...');
      await page.locator('a[data-checkout="orlen"]').dispatchEvent('click');
      // A toggle while the request runs: the request keeps its period, and the
      // restored link text follows the period its address now carries.
      await page.getByRole('button', { name: 'Monthly' }).click();
      held.release();
      await page.waitForFunction(() => document.getElementById('checkoutStatus').classList.contains('is-error'));
      assert.equal(suite.site.calls(CHECKOUT).length, 1);
      assert.equal(suite.site.calls(CHECKOUT)[0].json.billing, 'annual');
      const link = page.locator('a[data-checkout="tavin"]');
      assert.equal(await link.textContent(), 'Checkout Tavin monthly');
      assert.equal(await link.getAttribute('href'), '/checkout/?planId=tavin&billing=monthly');
    });
  });

  describe('embedded payment', () => {
    async function startEmbedded(style, checkoutId, statusAnswers, extra) {
      answerCheckout(style, checkoutId, extra);
      if (statusAnswers) suite.site.route(`POST /api/${style}/status`, statusAnswers);
      const opened = await suite.open({ initScripts: [TRACK_RECORDER] });
      await opened.page.goto(pricing());
      await opened.page.locator('a[data-checkout="brisca"]').click();
      await opened.page.waitForFunction(() => document.getElementById('checkoutFrameWrap').classList.contains('is-loaded'));
      return opened;
    }
    const frameOf = (page) => page.frameLocator('#checkoutFrame');

    test('Polar style: the frame returns to /success/, 202s are asked again, then the workspace opens', async () => {
      const { page } = await startEmbedded('polar', 'ch_p1', [
        { status: 202, json: {} },
        { status: 202, json: {} },
        { status: 200, json: { status: 'COMPLETED' } },
      ]);
      const modal = page.locator('#checkoutModal');
      assert.equal(await textOf(page, '#checkoutModalTitle'), 'Brisca annual checkout');
      assert.equal(await modal.getAttribute('data-checkout-id'), 'ch_p1');
      assert.equal(await modal.getAttribute('data-payment-provider'), 'polar');
      assert.equal(await status(page), 'Payment frame is open.');
      assert.ok(await page.evaluate(() => document.body.classList.contains('checkout-modal-open')));
      assert.equal(await page.locator('#checkoutFrameWrap').getAttribute('data-frame-loaded'), 'true');

      await frameOf(page).getByRole('button', { name: 'Pay now' }).click();
      await page.waitForURL(`${suite.site.origin}/`);
      const calls = suite.site.calls('/api/polar/status');
      assert.equal(calls.length, 3);
      assert.deepEqual(calls[0].json, { checkoutId: 'ch_p1' });
    });

    test('a payment made before sign-in: one line says what happens next, then My corvix asks for the sign-in', async () => {
      const { page } = await startEmbedded('polar', 'ch_g1', { status: 200, json: { status: 'COMPLETED', accountAttached: false, claimPending: true } });
      const visibleLines = () =>
        page.evaluate(() =>
          ['checkoutModalStatus', 'checkoutPlaceholder']
            .map((id) => document.getElementById(id))
            .filter((node) => node.checkVisibility() && node.textContent.trim())
            .map((node) => node.textContent),
        );
      await frameOf(page).getByRole('button', { name: 'Pay now' }).click();
      await page.waitForFunction(() => /after you sign in/.test(document.getElementById('checkoutModalStatus').textContent));
      assert.deepEqual(await visibleLines(), [
        'Payment confirmed. Keep using this browser; after you sign in, corvix will attach this plan to your account automatically.',
      ]);
      await page.waitForURL(`${suite.site.origin}/?panel=account&payment=claim`);
      await page.getByText('Your plan waits for sign-in').waitFor();
      const cards = await page.locator('[data-tool-body] .tool-card strong').allTextContents();
      assert.deepEqual(cards.slice(0, 2), ['Your plan waits for sign-in', 'Google login'], 'the note comes first, above the sign-in');
    });

    test('Creem style: only the frame\'s completion message with version 1 starts the confirmation', async () => {
      const { page } = await startEmbedded('creem', 'ch_c1', { status: 200, json: { status: 'COMPLETED' } }, { provider: 'creem' });
      assert.equal(await page.locator('#checkoutModal').getAttribute('data-payment-provider'), 'creem');
      await frameOf(page).getByRole('button', { name: 'Report with version 2' }).click();
      // A message from a window other than the frame, with everything else right.
      await page.evaluate(() =>
        window.postMessage({ source: 'creem-embed', version: 1, type: 'completed', checkoutId: 'ch_c1' }, '*'),
      );
      await page.waitForTimeout(400);
      assert.equal(suite.site.calls('/api/creem/status').length, 0);

      await frameOf(page).getByRole('button', { name: 'Pay now' }).click();
      await page.waitForURL(`${suite.site.origin}/`);
      assert.deepEqual(suite.site.calls('/api/creem/status')[0].json, { checkoutId: 'ch_c1' });
    });

    test('a return for another checkout does not start the confirmation', async () => {
      const { page } = await startEmbedded('polar', 'ch_p2', { status: 200, json: { status: 'COMPLETED' } });
      await frameOf(page).getByRole('button', { name: 'Return for another checkout' }).click();
      await page.waitForFunction(() => {
        try {
          return document.getElementById('checkoutFrame').contentWindow.location.pathname === '/success/';
        } catch {
          return false;
        }
      });
      await page.waitForTimeout(400);
      assert.equal(suite.site.calls('/api/polar/status').length, 0);
      assert.equal(new URL(page.url()).pathname, '/pricing/');
    });

    test('without a checkout id the return page in the frame finishes the return by itself', async () => {
      suite.site.route('POST /api/polar/confirm', { status: 200, json: { status: 'COMPLETED' } });
      const { page } = await startEmbedded('polar', '', null);
      assert.equal(await page.locator('#checkoutModal').getAttribute('data-checkout-id'), null);
      await frameOf(page).getByRole('button', { name: 'Pay now' }).click();
      await page.waitForURL(`${suite.site.origin}/`);
      assert.equal(suite.site.calls('/api/polar/status').length, 0);
      assert.equal(suite.site.calls('/api/polar/confirm').length, 1);
    });

    test('eleven answers of 202 end in the pending return', async () => {
      const { page } = await startEmbedded('polar', 'ch_p3', [{ status: 202, json: {} }]);
      await frameOf(page).getByRole('button', { name: 'Pay now' }).click();
      await page.waitForFunction(
        () => document.getElementById('checkoutModalStatus').textContent === 'Payment received. Confirming access...',
      );
      await page.waitForURL(`${suite.site.origin}/?payment=pending`, { timeout: 30000 });
      assert.equal(suite.site.calls('/api/polar/status').length, 11);
    });

    test('the close button, Escape and the backdrop close the modal and blank the frame', async () => {
      const { page } = await startEmbedded('polar', 'ch_p4', null);
      const closers = [
        () => page.getByRole('button', { name: 'Close checkout' }).click(),
        () => page.keyboard.press('Escape'),
        () => page.mouse.click(5, 5),
        () => page.locator('.checkout-modal__foot button').click(),
      ];
      for (const [index, close] of closers.entries()) {
        if (index > 0) {
          await page.locator('a[data-checkout="brisca"]').click();
          await page.waitForFunction(() => document.getElementById('checkoutModal').open);
        }
        await close();
        // The dialog's close event, which blanks the frame, follows the closing itself.
        await page.waitForFunction(
          () =>
            !document.getElementById('checkoutModal').open &&
            document.getElementById('checkoutFrame').getAttribute('src') === 'about:blank' &&
            !document.body.classList.contains('checkout-modal-open'),
          null,
          { timeout: 3000 },
        );
      }
      // A click inside the modal's shell does not close it.
      await page.locator('a[data-checkout="brisca"]').click();
      await page.waitForFunction(() => document.getElementById('checkoutModal').open);
      await page.locator('#checkoutModalTitle').click();
      assert.ok(await page.locator('#checkoutModal').evaluate((d) => d.open));
    });

    test('analytics of a full embedded checkout', async () => {
      const { page } = await startEmbedded('polar', 'ch_p5', { status: 200, json: { status: 'COMPLETED' } });
      const tracked = await page.evaluate(() => window.__tracked.map((e) => [e.eventName, e.elementKey, e.metadata]));
      assert.deepEqual(tracked, [
        ['checkout_intent', 'annual', { billing: 'annual', planId: 'brisca' }],
        ['checkout_created', 'annual', { billing: 'annual', planId: 'brisca', status: 200 }],
        ['checkout_modal_opened', 'annual', { billing: 'annual', planId: 'brisca', status: 200 }],
      ]);
    });
  });

  describe('account state from the session', () => {
    const rows = [
      ['claimed payment', { paymentClaim: { claimed: true } }, 'Payment linked to your account. Workspace access is ready.'],
      [
        'pending claim',
        { paymentClaim: { pending: true } },
        'Payment binding is waiting for checkout confirmation. Keep this browser open and refresh after Polar finishes.',
      ],
    ];
    for (const [name, session, text] of rows) {
      test(name, async () => {
        suite.site.route('GET /api/auth/session', { status: 200, json: session });
        const { page } = await openPricing();
        await page.waitForFunction((t) => document.getElementById('checkoutStatus').textContent === t, text);
        assert.equal(await page.locator('#grayTestPlan').count(), 0);
      });
    }

    test('a test account whose checkout is not ready sees the card without a checkout', async () => {
      suite.site.route('GET /api/auth/session', { status: 200, json: { grayTestAccount: true } });
      const { page } = await openPricing();
      await page.locator('#grayTestPlan').waitFor();
      assert.equal(await page.locator('.plans > article').first().getAttribute('id'), 'grayTestPlan');
      assert.ok(await page.locator('.plans').evaluate((g) => g.classList.contains('has-test-plan')));
      const unavailable = page.locator('#grayTestPlan span.button.is-unavailable');
      assert.equal(await unavailable.textContent(), 'Test checkout setting up');
      assert.equal(await unavailable.getAttribute('aria-disabled'), 'true');
      assert.equal(await page.locator('#grayTestPlan a').count(), 0);
    });

    test('a ready test checkout starts with the current period; the toggle leaves the card alone', async () => {
      suite.site.route('GET /api/auth/session', { status: 200, json: { grayTestAccount: true, grayTestCheckoutReady: true } });
      suite.site.route(`POST ${CHECKOUT}`, { status: 500, json: { error: 'Test plan off.' } });
      const { page } = await openPricing({}, '?surface=desktop');
      const link = page.locator('#grayTestPlan a.button.test-plan');
      await link.waitFor();
      assert.equal(await link.getAttribute('href'), '/checkout/?planId=gray-test&billing=annual&surface=desktop');
      const before = await textOf(page, '#grayTestPlan');
      await page.getByRole('button', { name: 'Monthly' }).click();
      assert.equal(await textOf(page, '#grayTestPlan'), before);
      assert.ok(before.includes('$1 /checkout') && before.includes('Orlen workspace access'));
      await link.click();
      await page.waitForFunction(() => document.getElementById('checkoutStatus').textContent === 'Test plan off. Please try again.');
      assert.deepEqual(suite.site.calls(CHECKOUT)[0].json, { planId: 'gray-test', billing: 'monthly', surface: 'desktop' });
      assert.equal(await link.textContent(), 'Checkout test access');
    });

    test('a failed session request changes nothing', async () => {
      suite.site.route('GET /api/auth/session', { status: 500, json: { grayTestAccount: true, paymentClaim: { claimed: true } } });
      const { page } = await openPricing();
      await page.waitForTimeout(300);
      assert.equal(await status(page), '');
      assert.equal(await page.locator('#grayTestPlan').count(), 0);
    });
  });
});
