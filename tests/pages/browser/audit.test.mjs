// The accessibility audit of the pages that talk to the service: pricing (at
// rest, with a failed checkout's status and with the payment modal open),
// the checkout start page, the payment return page and the desktop sign-in
// completion page, each in the state the stand-in's answer leads to. axe-core
// (WCAG 2.1 A/AA and best practice) runs at a wide and a narrow viewport,
// with no colour preference, with more contrast asked for and with forced
// colours. Any finding fails, except the ones in ALLOWED, each with its reason.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { auditPage, VIEWPORTS } from '../../support/axe.mjs';
import { pageSuite } from '../support/suite.mjs';
import { startProviders } from '../support/providers.mjs';

/**
 * Findings that stay, each for a reason the page cannot change: a rule on the
 * elements `selector` matches, under the colour preferences in `modes`.
 */
const ALLOWED = [
  {
    rule: 'color-contrast',
    modes: ['default', 'dark'],
    selector: '#workspaceLink',
    reason:
      'the sign-in completion and payment return pages\' link button is fixed as white on #2887f5 (3.57:1); the palette for ' +
      'more contrast and forced colours is audited for contrast instead',
  },
];

const CHECKOUT = '/api/checkout';

describe('pages audit', () => {
  const suite = pageSuite();
  let providers;
  before(async () => {
    providers = await startProviders();
  });
  after(() => providers.close());

  const at = (path) => `${suite.site.origin}${path}`;
  const statusText = (page, selector, text) => page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [selector, text]);

  /** Each state: the stand-in's answers, then the page reached by navigation and clicks. */
  const STATES = [
    { name: 'pricing', reach: (page) => page.goto(at('/pricing/')) },
    {
      name: 'pricing, a failed checkout',
      reach: async (page) => {
        suite.site.route(`POST ${CHECKOUT}`, { status: 503, json: {} });
        await page.goto(at('/pricing/'));
        await page.locator('a[data-checkout="tavin"]').click();
        await page.waitForFunction(() => document.getElementById('checkoutStatus').classList.contains('is-error'));
      },
    },
    {
      name: 'pricing, the payment modal open',
      reach: async (page) => {
        suite.site.route(`POST ${CHECKOUT}`, {
          status: 200,
          json: { checkoutUrl: providers.checkoutUrl('polar', 'ch_audit', at('/success/')), checkoutId: 'ch_audit' },
        });
        await page.goto(at('/pricing/'));
        await page.locator('a[data-checkout="brisca"]').click();
        await page.waitForFunction(() => document.getElementById('checkoutFrameWrap').classList.contains('is-loaded'));
      },
    },
    {
      name: 'checkout start, refused',
      reach: async (page) => {
        suite.site.route(`POST ${CHECKOUT}`, { status: 400, json: {} });
        await page.goto(at('/checkout/'));
        await page.waitForFunction(() => !/^Contacting/.test(document.getElementById('status').textContent));
      },
    },
    {
      name: 'payment return, still pending',
      reach: async (page) => {
        suite.site.route('POST /api/polar/confirm', [{ status: 202, json: {} }]);
        await page.goto(at('/success/?checkout_id=ch_pending'));
        await statusText(page, '#message', 'Payment confirmation is still pending. You can open Workspace now.');
      },
    },
    {
      name: 'sign-in completion, refused',
      reach: async (page) => {
        suite.site.route('POST /api/auth/desktop/exchange', { status: 400, json: { authenticated: false, error: 'This sign-in code was already used.' } });
        await page.goto(at('/desktop/auth/callback/?code=used'));
        await statusText(page, '#status', 'This sign-in code was already used.');
      },
    },
  ];

  for (const viewport of VIEWPORTS) {
    test(`${viewport.name} (${viewport.width} px): every page state passes with and without more contrast`, async () => {
      const findings = [];
      for (const state of STATES) {
        suite.site.reset();
        const { page, errors } = await suite.open({ viewport });
        await state.reach(page);
        findings.push(...(await auditPage(page, `${viewport.name} ${state.name}`, { allowed: ALLOWED })));
        assert.deepEqual(errors.map(String), [], `${state.name}: no uncaught page errors`);
        await page.context().close();
      }
      assert.equal(findings.length, 0, findings.join('\n'));
    });
  }
});
