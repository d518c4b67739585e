// The session record on screen (sign-in button, plan meter, account cards)
// and the API key manager's texts and request bodies, as tables over the
// record's states.
import '../support/dom-env.mjs';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  authButtonView, planMeterView, planSlug, formatShortDate, cssUrl, remainingUsageText, googleCardView, localAssetsText,
  formatApiLimit, activePlanText,
} from '../../../client/state/account.js';
import { keyRequestBody } from '../../../client/controllers/apiKeys.js';

const session = (fields) => ({
  loading: false,
  billingLoading: false,
  authenticated: false,
  googleConfigured: true,
  user: null,
  billing: { active: false },
  ...fields,
});

describe('sign-in button', () => {
  const rows = [
    ['checking', { loading: true }, { busy: true, className: '', title: 'Checking sign-in status', label: 'Checking', dotText: '' }],
    [
      'signed in with name and email',
      { authenticated: true, user: { name: 'Ada Lane', email: 'ada@example.com' } },
      { busy: false, className: 'is-authenticated', title: 'ada@example.com', label: 'Ada Lane', dotText: 'A' },
    ],
    [
      'signed in, name starting with blanks',
      { authenticated: true, user: { name: '   zoë', email: '' } },
      { busy: false, className: 'is-authenticated', title: 'Signed in with Google', label: '   zoë', dotText: 'Z' },
    ],
    [
      'signed in, email only',
      { authenticated: true, user: { email: 'bo@example.com' } },
      { busy: false, className: 'is-authenticated', title: 'bo@example.com', label: 'bo@example.com', dotText: 'B' },
    ],
    [
      'signed in, neither name nor email',
      { authenticated: true, user: {} },
      { busy: false, className: 'is-authenticated', title: 'Signed in with Google', label: 'Signed in', dotText: 'G' },
    ],
    [
      'signed in without a user record draws as signed out',
      { authenticated: true, user: null },
      { busy: false, className: '', title: 'Sign in with Google', label: 'Login', dotText: 'G' },
    ],
    [
      'sign-in unavailable',
      { googleConfigured: false },
      { busy: false, className: 'is-unconfigured', title: 'Google OAuth setup is required. Click for setup details.', label: 'Login', dotText: 'G' },
    ],
    ['signed out', {}, { busy: false, className: '', title: 'Sign in with Google', label: 'Login', dotText: 'G' }],
  ];
  for (const [name, fields, expected] of rows) {
    test(name, () => {
      const { picture, ...view } = authButtonView(session(fields));
      assert.deepEqual(view, expected);
      assert.equal(picture, '');
    });
  }

  test('a picture replaces the letter; the CSS value cannot be ended early', () => {
    const view = authButtonView(session({ authenticated: true, user: { name: 'Ada', picture: 'https://img.test/a.png' } }));
    assert.equal(view.dotText, '');
    assert.equal(cssUrl(view.picture), 'url("https://img.test/a.png")');
    assert.equal(cssUrl('x") ; color: red; ("'), 'url("x\\22 ) ; color: red; (\\22 ")');
    assert.equal(cssUrl('a\\b\nc'), 'url("a\\5c b\\a c")');
  });
});

describe('plan meter', () => {
  const upgrade = { plan: 'none', name: 'Upgrade plan', label: 'Upgrade plan. Open My corvix.', fill: '48%', active: false };
  const rows = [
    ['identity pending', { loading: true, billingLoading: true }, { ...upgrade, className: '', name: 'Checking plan', title: 'Checking plan access.', label: 'Checking plan access.' }],
    ['plan pending', { authenticated: true, billingLoading: true }, { ...upgrade, className: '', name: 'Checking plan', title: 'Checking plan access.', label: 'Checking plan access.' }],
    [
      'active plan',
      { authenticated: true, billing: { active: true, planId: 'orlen', planName: 'Orlen' } },
      { className: 'is-active-plan', plan: 'orlen', name: 'Orlen', title: 'Orlen plan is active. Open My corvix.', label: 'Orlen plan is active. Open My corvix.', fill: '100%', active: true },
    ],
    [
      'active plan without id or name',
      { authenticated: true, billing: { active: true } },
      { className: 'is-active-plan', plan: 'active-plan', name: 'Active plan', title: 'Active plan plan is active. Open My corvix.', label: 'Active plan plan is active. Open My corvix.', fill: '100%', active: true },
    ],
    ['signed in, no plan', { authenticated: true }, { ...upgrade, className: 'is-empty-plan', title: 'Upgrade plan in My corvix to unlock protected model calls.' }],
    ['signed out, setup needed', { googleConfigured: false }, { ...upgrade, className: 'is-setup-required', title: 'Open My corvix to finish setup and choose a plan.' }],
    ['signed out', {}, { ...upgrade, className: '', title: 'Sign in from My corvix and choose a plan.' }],
  ];
  for (const [name, fields, expected] of rows) {
    test(name, () => assert.deepEqual(planMeterView(session(fields)), expected));
  }

  for (const [billing, slug] of [
    [{ planName: 'Team Plus!' }, 'team-plus-'],
    [{ planName: '  Big   Team ' }, '-big-team-'],
    [{ planId: 'gray-test', planName: 'Ignored' }, 'gray-test'],
    [{}, 'active-plan'],
  ]) {
    test(`data-plan of ${JSON.stringify(billing)} is ${slug}`, () => assert.equal(planSlug(billing), slug));
  }
});

describe('short dates', () => {
  const expected = new Date('2026-08-23T12:00:00Z').toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
  for (const [value, text] of [
    ['2026-08-23T12:00:00Z', expected],
    [Date.parse('2026-08-23T12:00:00Z'), expected],
    ['not a date', 'the current billing period'],
    [undefined, 'the current billing period'],
    [null, 'the current billing period'],
    ['', 'the current billing period'],
  ]) {
    test(`${JSON.stringify(value)}`, () => assert.equal(formatShortDate(value), text));
  }
});

describe('account panel texts', () => {
  for (const [remaining, text] of [
    [{ agentCredits: 5, swarmUses: 2, ruvaCodeCredits: 3, databaseCalls: 12.7 }, '5 Agent credits, 2 Swarm uses, 3 corvix Code credits, 12 database calls remain this period.'],
    [{ agentCredits: 5, swarmUses: 2, ruvaCodeCredits: 3 }, '5 Agent credits, 2 Swarm uses, 3 corvix Code credits remain this period.'],
    [{ databaseCalls: -3 }, '0 Agent credits, 0 Swarm uses, 0 corvix Code credits, 0 database calls remain this period.'],
    [{ agentCredits: '7', databaseCalls: Infinity }, '0 Agent credits, 0 Swarm uses, 0 corvix Code credits remain this period.'],
    [undefined, '0 Agent credits, 0 Swarm uses, 0 corvix Code credits remain this period.'],
  ]) {
    test(`remaining ${JSON.stringify(remaining)}`, () => assert.equal(remainingUsageText(remaining), text));
  }

  test('active plan line falls back to "Active plan" and the billing period', () => {
    assert.equal(activePlanText({ active: true }), 'Active plan is active through the current billing period.');
  });

  for (const [name, fields, view] of [
    ['signed in with a user', { authenticated: true, user: { name: 'Ada', email: 'ada@example.com' } }, { title: 'Google session', copy: 'Signed in as ada@example.com.', button: 'Sign out', signOut: true }],
    ['signed in, user without name or email', { authenticated: true, user: {} }, { title: 'Google session', copy: 'Signed in as Google user.', button: 'Sign out', signOut: true }],
    ['signed in without a user, sign-in available', { authenticated: true }, { title: 'Google session', copy: 'Google login is configured for this domain.', button: 'Sign out', signOut: true }],
    ['signed in without a user, no sign-in', { authenticated: true, googleConfigured: false }, { title: 'Google session', copy: 'Google OAuth setup is required before sign-in can start.', button: 'Sign out', signOut: true }],
    ['signed out', {}, { title: 'Google login', copy: 'Google login is configured for this domain.', button: 'Start Google login', signOut: false }],
    ['sign-in unavailable', { googleConfigured: false }, { title: 'Google login', copy: 'Google OAuth setup is required before sign-in can start.', button: 'Setup required', signOut: false }],
  ]) {
    test(`Google card: ${name}`, () => assert.deepEqual(googleCardView(session(fields)), view));
  }

  test('local assets count each kind with its own plural', () => {
    assert.equal(localAssetsText(1, 0), '1 local conversation and 0 local task drafts are visible in this browser.');
    assert.equal(localAssetsText(2, 1), '2 local conversations and 1 local task draft are visible in this browser.');
  });
});

describe('API keys', () => {
  for (const [value, text] of [
    [250, '250 credits/day'],
    ['40', '40 credits/day'],
    [0, 'Auto'],
    [undefined, 'Auto'],
    [null, 'Auto'],
    [-5, 'Auto'],
    ['many', 'Auto'],
  ]) {
    test(`cap ${JSON.stringify(value)} reads ${text}`, () => assert.equal(formatApiLimit(value, 'credits/day'), text));
  }

  for (const [name, cap, body] of [
    ['Production server', '250', { name: 'Production server', dailyLimit: 250 }],
    ['  spaced  ', '', { name: '  spaced  ' }],
    ['zero cap', '0', { name: 'zero cap' }],
  ]) {
    test(`request body for ${JSON.stringify(name)} with cap ${JSON.stringify(cap)}`, () => assert.deepEqual(keyRequestBody(name, cap), body));
  }
});
