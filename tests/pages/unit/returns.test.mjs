// Rules of the two return pages: the sign-in return path and desktop target,
// and the payment return's deep link and confirm address.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktopTarget, safeReturnPath } from '../../../site/pages/desktop-callback/page.mjs';
import {
  billingDeepLink,
  confirmAddress,
  readReturnQuery,
  workspaceAddress,
} from '../../../site/pages/success/page.mjs';
import { cleanText, feedbackBody } from '../../../site/pages/feedback/widget.mjs';

const ORIGIN = 'https://corvix.test';

test('return-path rule and desktop target rule', () => {
  const long = '/' + 'a'.repeat(599);
  const rows = [
    // [return_to, return path, target]
    ['/', '/', '/?surface=desktop'],
    ['', '/', '/?surface=desktop'],
    [undefined, '/', '/?surface=desktop'],
    ['/chat?b=2&a=1', '/chat?b=2&a=1', '/chat?b=2&a=1&surface=desktop'],
    ['/?panel=account&surface=web#top', '/?panel=account&surface=web#top', '/?panel=account&surface=desktop#top'],
    ['//evil.test/x', '/', '/?surface=desktop'],
    ['https://evil.test/', '/', '/?surface=desktop'],
    ['javascript:alert(1)', '/', '/?surface=desktop'],
    ['pricing/', '/', '/?surface=desktop'],
    ['/api/auth/google?return_to=%2F', '/', '/?surface=desktop'],
    ['/api/authx', '/api/authx', '/api/authx?surface=desktop'],
    ['/\\evil.test', '/\\evil.test', '/?surface=desktop'],
    [long, long.slice(0, 500), `${long.slice(0, 500)}?surface=desktop`],
  ];
  for (const [input, path, target] of rows) {
    const got = safeReturnPath(input);
    assert.equal(got, path, `return path of ${input}`);
    assert.equal(desktopTarget(got, ORIGIN), target, `target of ${input}`);
  }
  assert.equal(safeReturnPath(['/x']), '/');
});

test('payment return query, deep link and confirm address', () => {
  const rows = [
    // [search, deep link, confirm address]
    [
      '?checkout_id=ch_1&order_id=o_9&utm_source=mail',
      'corvix://billing/success?checkout_id=ch_1&order_id=o_9',
      '/api/polar/confirm?checkout_id=ch_1&order_id=o_9&utm_source=mail',
    ],
    [
      '?orderId=o 7&checkout_id=ch/2&signature=abc',
      'corvix://billing/success?checkout_id=ch%2F2&order_id=o+7',
      '/api/creem/confirm?orderId=o 7&checkout_id=ch/2&signature=abc',
    ],
    ['?order_id=o_1', 'corvix://billing/success?order_id=o_1', '/api/polar/confirm?order_id=o_1'],
    ['', 'corvix://billing/success', '/api/polar/confirm'],
  ];
  for (const [search, link, confirm] of rows) {
    const query = readReturnQuery(search);
    assert.equal(billingDeepLink('corvix', query.checkoutId, query.orderId), link, search);
    assert.equal(confirmAddress(search, query.creem), confirm, search);
  }
  assert.equal(workspaceAddress(ORIGIN, false), `${ORIGIN}/`);
  assert.equal(workspaceAddress(ORIGIN, true), `${ORIGIN}/?surface=desktop`);
});

test('feedback body: members in order, text cleaned, honeypot as typed', () => {
  assert.equal(cleanText('  several   blanks\n\nand lines  '), 'several blanks and lines');
  const body = feedbackBody({
    message: '  Make   the rail wider ',
    contact: ' me@example.com ',
    website: ' http://spam.test ',
    path: '/',
    referrer: '',
    userAgent: 'UA',
  });
  assert.deepEqual(Object.entries(body), [
    ['siteKey', 'ruva5'],
    ['message', 'Make the rail wider'],
    ['contact', 'me@example.com'],
    ['website', ' http://spam.test '],
    ['path', '/'],
    ['referrer', ''],
    ['userAgent', 'UA'],
  ]);
});
