// Pricing rules: money format, the plan table's figures, the card markup the
// generator writes, and the checks that guard an embedded payment's end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';
import { formatMoney, planRecords, testPlanRecord } from '../../../site/pages/pricing/plans.mjs';
import { planCard } from '../../../site/generators/pricing.mjs';
import {
  isCompletionMessage,
  isReturnAddress,
  providerOf,
  statusEndpoint,
  workspaceReturnPath,
} from '../../../site/pages/pricing/page.mjs';
import { checkoutRequestFromQuery } from '../../../site/pages/checkout/page.mjs';

const catalog = JSON.parse(readFileSync(new URL('../../../catalog/plans.json', import.meta.url), 'utf8'));

test('formatMoney', () => {
  const rows = [
    [13.3, '$13.30'],
    [1170.12, '$1,170.12'],
    [1, '$1'],
    [1000, '$1,000'],
    [9.31, '$9.31'],
    [0.5, '$0.50'],
  ];
  for (const [amount, expected] of rows) assert.equal(formatMoney(amount), expected, String(amount));
});

test('the plan records hold the table figures, and annual is 30% off times twelve', () => {
  const expected = {
    tavin: ['Tavin', 13.3, 9.31, 111.72],
    orlen: ['Orlen', 27.3, 19.11, 229.32],
    brisca: ['Brisca', 69.3, 48.51, 582.12],
    veltra: ['Veltra', 139.3, 97.51, 1170.12],
  };
  const records = planRecords(catalog);
  assert.deepEqual(records.map((r) => r.id), ['tavin', 'orlen', 'brisca', 'veltra']);
  for (const record of records) {
    const [label, monthly, annual, annualDue] = expected[record.id];
    assert.equal(record.label, label);
    assert.deepEqual(record.monthly, {
      price: monthly, due: monthly, dueText: 'billed monthly', comparison: 'No annual commitment',
    });
    assert.deepEqual(record.annual, {
      price: annual, due: annualDue, dueText: 'billed annually', comparison: `${formatMoney(monthly)} with monthly billing`,
    });
    assert.equal(Math.round(monthly * 0.7 * 100), Math.round(annual * 100), `${record.id} annual price`);
    assert.equal(Math.round(annual * 12 * 100), Math.round(annualDue * 100), `${record.id} annual due`);
  }
  assert.deepEqual(testPlanRecord(catalog).benefits, [
    'Orlen workspace access',
    'Repeatable secured test checkout',
    'Account-only availability',
  ]);
  assert.equal(testPlanRecord(catalog).price, '$1');
});

test('card markup shows the annual figures before the script runs', () => {
  const records = planRecords(catalog);
  const html = records
    .map((r) => planCard(r, catalog.plans.find((p) => p.id === r.id).benefits, 'corvix'))
    .join('');
  const doc = new JSDOM(`<section class="plans">${html}</section>`).window.document;
  const cards = [...doc.querySelectorAll('article.card')];
  assert.deepEqual(cards.map((c) => c.id), ['tavin', 'orlen', 'brisca', 'veltra']);
  assert.deepEqual(cards.filter((c) => c.classList.contains('featured')).map((c) => c.id), ['brisca']);

  const text = (sel) => doc.querySelector(sel).textContent;
  assert.equal(text('[data-price="tavin"]'), '$9.31 /month');
  assert.equal(text('[data-price="tavin"] small'), '/month');
  assert.equal(text('[data-was="tavin"]'), '$13.30 with monthly billing');
  assert.equal(text('[data-due="veltra"]'), '$1,170.12 billed annually');
  const link = doc.querySelector('[data-checkout="brisca"]');
  assert.equal(link.getAttribute('href'), '/checkout/?planId=brisca&billing=annual');
  assert.equal(link.textContent, 'Checkout Brisca annual');
  assert.ok(link.classList.contains('button') && link.classList.contains('primary'));
  assert.ok(!doc.querySelector('[data-checkout="tavin"]').classList.contains('primary'));

  const benefits = [...doc.querySelectorAll('#veltra .benefits li')].map((li) => [
    li.querySelector('strong').textContent,
    li.textContent,
  ]);
  assert.deepEqual(benefits, [
    ['Approx. 1,600', 'Approx. 1,600 Agent credits'],
    ['12', '12 concurrent Agent tasks'],
    ['4×', '4× Agent priority'],
    ['800', '800 Swarm uses · 16 subtasks'],
    ['80×', '80× corvix Code credits'],
    ['80,000', '80,000 database calls'],
  ]);
});

test('provider, status endpoint and return path', () => {
  const rows = [
    [{}, 'polar'],
    [{ provider: 'creem' }, 'creem'],
    [{ paymentProvider: 'Creem', provider: 'polar' }, 'creem'],
    [{ paymentProvider: 'polar', provider: 'creem' }, 'polar'],
    [{ provider: 42 }, 'polar'],
  ];
  for (const [answer, provider] of rows) assert.equal(providerOf(answer), provider, JSON.stringify(answer));
  assert.equal(statusEndpoint('polar'), '/api/polar/status');
  assert.equal(statusEndpoint('creem'), '/api/creem/status');
  assert.equal(workspaceReturnPath(false, false), '/');
  assert.equal(workspaceReturnPath(false, true), '/?payment=pending');
  assert.equal(workspaceReturnPath(true, false), '/?surface=desktop');
  assert.equal(workspaceReturnPath(true, true), '/?surface=desktop&payment=pending');
  assert.equal(workspaceReturnPath(false, false, true), '/?panel=account&payment=claim');
  assert.equal(workspaceReturnPath(true, false, true), '/?surface=desktop&panel=account&payment=claim');
});

test('the end of an embedded payment: frame address and provider message', () => {
  const site = 'https://corvix.test';
  const addressRows = [
    [`${site}/success/?checkout_id=ch_1`, 'ch_1', true],
    [`${site}/success/`, 'ch_1', true],
    [`${site}/success/?checkout_id=ch_2`, 'ch_1', false],
    [`${site}/success`, 'ch_1', false],
    [`https://pay.test/success/?checkout_id=ch_1`, 'ch_1', false],
    [`${site}/success/?checkout_id=ch_1`, '', false],
    ['not a url', 'ch_1', false],
  ];
  for (const [href, id, expected] of addressRows) assert.equal(isReturnAddress(href, site, id), expected, `${href} ${id}`);

  const frameWindow = {};
  const active = { checkoutId: '17', messageOrigin: 'https://pay.test', frameWindow };
  const good = { source: 'creem-embed', version: 1, type: 'completed', checkoutId: 17 };
  const messageRows = [
    [{ origin: 'https://pay.test', source: frameWindow, data: good }, true],
    [{ origin: 'https://pay.test', source: frameWindow, data: { ...good, version: 2 } }, false],
    [{ origin: 'https://pay.test', source: {}, data: good }, false],
    [{ origin: 'https://other.test', source: frameWindow, data: good }, false],
    [{ origin: 'https://pay.test', source: frameWindow, data: { ...good, type: 'cancelled' } }, false],
    [{ origin: 'https://pay.test', source: frameWindow, data: { ...good, checkoutId: '18' } }, false],
    [{ origin: 'https://pay.test', source: frameWindow, data: JSON.stringify(good) }, false],
  ];
  for (const [message, expected] of messageRows) {
    assert.equal(isCompletionMessage(message, active), expected, JSON.stringify(message.data));
  }
  assert.equal(isCompletionMessage(messageRows[0][0], { ...active, checkoutId: '' }), false);
  assert.equal(isCompletionMessage(messageRows[0][0], { ...active, messageOrigin: '' }), false);
});

test('checkout start page: plan and period from the query', () => {
  const rows = [
    ['', { planId: 'pro', billing: 'annual' }],
    ['?planId=tavin&billing=monthly', { planId: 'tavin', billing: 'monthly' }],
    ['?plan=orlen&billing=weekly', { planId: 'orlen', billing: 'annual' }],
    ['?planId=veltra&plan=orlen', { planId: 'veltra', billing: 'annual' }],
    ['?planId=&billing=Monthly', { planId: 'pro', billing: 'annual' }],
  ];
  for (const [search, expected] of rows) assert.deepEqual(checkoutRequestFromQuery(search), expected, search);
});
