// The tracker's cleaning rules: what may leave the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  deviceType,
  makeUuid,
  pageKeyFor,
  referrerType,
  safeMetadata,
  safeRoutePath,
  sanitizeIdentifier,
  scrollDepth,
  sessionIsCurrent,
  truncate,
} from '../../../site/pages/analytics/rules.mjs';

function table(rows, fn) {
  for (const [input, expected, ...rest] of rows) {
    assert.deepEqual(fn(input, ...rest), expected, `input ${JSON.stringify(input)} ${JSON.stringify(rest)}`);
  }
}

test('sanitizeIdentifier', () => {
  table(
    [
      ['Chat Submit', 'chat_submit'],
      ['  /Pricing/?ref=x#Top  ', '/pricing/?ref_x#top'],
      ['a::b--c..d', 'a::b--c..d'],
      ['__Hello, World!__', 'hello_world'],
      ['héllo wörld', 'h_llo_w_rld'],
      ['!!!', null],
      ['', null],
      [undefined, null],
      [null, null],
      [42, '42'],
      ['abcdefgh', 'abcde', 5],
      ['x'.repeat(200), 'x'.repeat(96)],
      // The cut comes after the ends are stripped, so a cut may end in "_".
      ['ab cd', 'ab_', 3],
    ],
    sanitizeIdentifier,
  );
});

test('truncate', () => {
  table(
    [
      ['  two   words\n\tand more ', 'two words and more'],
      ['', ''],
      [undefined, ''],
      [null, ''],
      [12.5, '12.5'],
      ['abcdef', 'abc', 3],
      ['y'.repeat(300), 'y'.repeat(160)],
    ],
    truncate,
  );
});

test('referrerType', () => {
  table(
    [
      ['', 'direct', 'corvix.test'],
      ['corvix.test', 'internal', 'corvix.test'],
      ['CORVIX.TEST', 'internal', 'corvix.test'],
      ['www.google.com', 'search', 'corvix.test'],
      ['duckduckgo.com', 'search', 'corvix.test'],
      ['chatgpt.com', 'ai_referral', 'corvix.test'],
      ['www.perplexity.ai', 'ai_referral', 'corvix.test'],
      ['x.com', 'social', 'corvix.test'],
      ['mobile.x.com', 'social', 'corvix.test'],
      ['t.co', 'social', 'corvix.test'],
      ['old.reddit.com', 'social', 'corvix.test'],
      // Only the X network's own domain counts, not hosts that merely end in "x.com".
      ['box.com', 'referral', 'corvix.test'],
      ['dropbox.com', 'referral', 'corvix.test'],
      ['example.org', 'referral', 'corvix.test'],
      // First matching rule wins: a search name beats an AI name.
      ['gemini.google.com', 'search', 'corvix.test'],
    ],
    referrerType,
  );
});

test('safeRoutePath keeps only allow-listed query keys, in their order', () => {
  table(
    [
      ['', '/', ''],
      ['/pricing/', '/pricing/', ''],
      ['/pricing/', '/pricing/?utm_source=news&ref=friend', '?utm_source=news&billing=monthly&ref=friend'],
      ['/', '/?panel=account', '?surface=desktop&panel=account&code=secret'],
      ['/', '/', '?billing_return=1&payment=paid&order_id=o_9&checkout_id=ch_1'],
      ['/', '/?utm_medium=mail&ref=a+b', '?UTM_Medium=mail&Ref=%20a%20%20b%20'],
      ['/docs/', '/docs/?ref=' + 'r'.repeat(120), '?ref=' + 'r'.repeat(130)],
    ],
    safeRoutePath,
  );
  const long = safeRoutePath('/p', '?' + ROUTE_KEYS_LONG());
  assert.equal(long.length, 240);
});

function ROUTE_KEYS_LONG() {
  return ['utm_source', 'utm_medium', 'utm_campaign'].map((k) => `${k}=${'v'.repeat(110)}`).join('&');
}

test('safeMetadata bounds keys, arrays and values', () => {
  const thirty = Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`key${i}`, i]));
  const cleaned = safeMetadata(thirty);
  assert.deepEqual(Object.keys(cleaned), Array.from({ length: 24 }, (_, i) => `key${i}`));

  assert.deepEqual(
    safeMetadata({
      promptLengthBucket: '50-200',
      count: 3,
      flag: false,
      nested: { a: 1 },
      list: Array.from({ length: 20 }, (_, i) => `  item ${i}  `),
      missing: undefined,
      nothing: null,
      long: 'z'.repeat(300),
      '!!!': 'skipped',
      'Dup Key': 'first',
      dup_key: 'second',
    }),
    {
      promptlengthbucket: '50-200',
      count: 3,
      flag: false,
      nested: '[object]',
      list: Array.from({ length: 12 }, (_, i) => `item ${i}`),
      missing: '',
      nothing: '',
      long: 'z'.repeat(180),
      dup_key: 'second',
    },
  );
  for (const notPlain of [null, undefined, 'text', 5, ['a'], new Date(0)]) {
    assert.deepEqual(safeMetadata(notPlain), {}, String(notPlain));
  }
});

test('deviceType', () => {
  table(
    [
      [0, 'desktop'],
      [320, 'mobile'],
      [767, 'mobile'],
      [768, 'tablet'],
      [1023, 'tablet'],
      [1024, 'desktop'],
      [undefined, 'desktop'],
    ],
    deviceType,
  );
});

test('pageKeyFor', () => {
  table(
    [
      [undefined, 'home', '/'],
      [undefined, '/pricing/', '/pricing/'],
      ['Workspace Page', 'workspace_page', '/'],
      ['   ', 'home', '/'],
    ],
    pageKeyFor,
  );
});

test('scrollDepth and the thresholds it reaches', () => {
  table(
    [
      [0, 0, 2000, 800],
      [960, 80, 2000, 800],
      [1200, 100, 2000, 800],
      [5000, 100, 2000, 800],
      // A page that does not scroll: no depth.
      [0, 0, 800, 800],
    ],
    scrollDepth,
  );
});

test('sessionIsCurrent runs from the session start', () => {
  const now = 10_000_000;
  table(
    [
      [{ id: 's', startedAt: now - 1_799_999 }, true, now],
      [{ id: 's', startedAt: now - 1_800_000 }, false, now],
      [{ id: '', startedAt: now }, false, now],
      [{ id: 's', startedAt: String(now) }, false, now],
      [null, false, now],
      ['text', false, now],
    ],
    sessionIsCurrent,
  );
});

test('makeUuid falls back to a version-4 shape', () => {
  assert.equal(makeUuid({ randomUUID: () => 'native' }), 'native');
  const refusing = {
    randomUUID() {
      throw new Error('insecure context');
    },
  };
  for (const source of [undefined, {}, refusing]) {
    const id = makeUuid(source);
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  }
  assert.equal(makeUuid(undefined, () => 0.999), 'ffffffff-ffff-4fff-bfff-ffffffffffff');
});
