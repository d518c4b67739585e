// The content and information pages in Debian's chromium: they render without
// console errors, fetch nothing outside the site, and the two calculators
// compute the figures they promise, on load and on every edit.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { siteBuild, serveSite, launchBrowser, CONTENT_ROUTES, STANDALONE_ROUTES, ROOT } from './support.mjs';
import path from 'node:path';
import { waitFor } from '../support/wait.mjs';

let server, browser;

before(async () => {
  const { siteDir } = siteBuild();
  server = await serveSite(siteDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** A fresh page in an en-US context that records errors and every outside request. */
async function openPage(route, viewport = { width: 1280, height: 900 }) {
  const context = await browser.newContext({ locale: 'en-US', viewport });
  const problems = [];
  await context.route('**/*', (r) => {
    const url = new URL(r.request().url());
    // The release manifest comes from the service, not the built site: answer it
    // as a service with an empty release folder would.
    if (url.origin === server.origin && url.pathname === '/downloads/release.json') {
      return r.fulfill({ json: { version: '0.0.0', files: [], not_available: [] } });
    }
    if (url.protocol === 'data:' || url.origin === server.origin) return r.continue();
    problems.push(`outside request: ${url.href}`);
    return r.abort();
  });
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()} (${m.location().url})`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  if (route) await page.goto(server.origin + route, { waitUntil: 'load' });
  return { context, page, problems };
}

/** Waits until every image, poster and film of the page has loaded; returns what failed. */
function mediaProblems(page) {
  return page.evaluate(async () => {
    const image = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth > 0 ? null : `empty image ${src}`);
      img.onerror = () => resolve(`image did not load: ${src}`);
      img.src = src;
    });
    // A film either reaches its metadata or runs out of sources (networkState 3).
    const film = (video) => new Promise((resolve) => {
      const src = video.querySelector('source')?.src ?? video.src;
      const check = () => {
        if (video.readyState >= 1) resolve(null);
        else if (video.networkState === HTMLMediaElement.NETWORK_NO_SOURCE || video.error) resolve(`film did not load: ${src}`);
      };
      video.addEventListener('loadedmetadata', check);
      video.addEventListener('error', check);
      video.querySelectorAll('source').forEach((el) => el.addEventListener('error', () => setTimeout(check)));
      check();
    });
    const jobs = [
      ...[...document.images].map((img) => image(img.currentSrc || img.src)),
      ...[...document.querySelectorAll('video[poster]')].map((v) => image(v.poster)),
      ...[...document.querySelectorAll('video')].map(film),
    ];
    return (await Promise.all(jobs)).filter(Boolean);
  });
}

const trackerPosts = () => server.calls('/api/analytics/events').length;

/** Whether the loopback server receives a tracker batch beyond `count`. */
function trackerDelivered(count) {
  return waitFor('a tracker batch', () => trackerPosts() > count, { timeout: 15000 }).catch(() => false);
}

describe('pages', () => {
  test('every content and information page renders without errors or outside requests', async () => {
    const all = [];
    for (const route of [...CONTENT_ROUTES, ...STANDALONE_ROUTES]) {
      const posts = trackerPosts();
      const { context, page, problems } = await openPage(route);
      problems.push(...await mediaProblems(page));
      // The tracker installs and delivers its first batch to the stand-in endpoint.
      if (!await trackerDelivered(posts)) problems.push('the tracker sent no batch');
      all.push(...problems.map((p) => `${route}: ${p}`));
      await context.close();
    }
    assert.deepEqual(all, []);
  });

  test('the contents rail is sticky beside the panels on wide screens and moves above them at 900px', async () => {
    const layout = async (width) => {
      const { context, page } = await openPage('/features/', { width, height: 900 });
      const result = await page.evaluate(() => {
        const toc = document.querySelector('.toc').getBoundingClientRect();
        const answer = document.querySelector('#answer').getBoundingClientRect();
        const stats = [...document.querySelectorAll('.stats > div')].map((d) => Math.round(d.getBoundingClientRect().top));
        return {
          position: getComputedStyle(document.querySelector('.toc')).position,
          above: toc.bottom <= answer.top,
          statsRows: new Set(stats).size,
        };
      });
      await context.close();
      return result;
    };
    assert.deepEqual(await layout(1280), { position: 'sticky', above: false, statsRows: 1 });
    assert.deepEqual(await layout(900), { position: 'static', above: true, statsRows: 1 });
    assert.deepEqual(await layout(640), { position: 'static', above: true, statsRows: 2 });
  });
});

describe('cost calculator', () => {
  let context, page;
  before(async () => { ({ context, page } = await openPage('/api-cost-calculator/')); });
  after(() => context.close());
  // Every test starts from the page as it loads.
  beforeEach(() => page.reload());

  const results = () => page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('[data-cost-result]')].map((el) => [el.dataset.costResult, el.textContent])));

  async function setFields(values) {
    for (const [name, value] of Object.entries(values)) {
      await page.fill(`[data-cost-field="${name}"]`, String(value));
    }
  }

  const reset = () => page.click('[data-cost-reset]');

  test('shows the default workload on load', async () => {
    assert.deepEqual(await results(), {
      requestTokens: '14K', monthlyTokens: '29.1M', monthlyCost: '$8.74', advice: 'Small testing budget',
    });
  });

  // Fields changed from the defaults, and the results they must give.
  const single = { inputTokens: 0, outputTokens: 0, requestsPerDay: 1, activeDays: 1, retryFactor: 1, inputRate: 0, outputRate: 0 };
  const CASES = [
    ['an empty input-tokens field counts as 0', { inputTokens: '' }, { requestTokens: '2K', monthlyTokens: '4.86M', monthlyCost: '$3.89' }],
    ['an empty retry factor behaves as 1', { retryFactor: '' }, { monthlyTokens: '25.3M', monthlyCost: '$7.6' }],
    ['a retry factor below 1 is raised to 1', { retryFactor: '0.5' }, { monthlyTokens: '25.3M', monthlyCost: '$7.6' }],
    ['negative fields count as 0', { ...single, inputTokens: -5000, outputTokens: 640, outputRate: -3 }, { requestTokens: '640', monthlyTokens: '640', monthlyCost: '$0' }],
    ['999,600 tokens read 1000K', { ...single, inputTokens: 999600 }, { monthlyTokens: '1000K' }],
    ['9,999,999 tokens read 10.00M', { ...single, inputTokens: 9999999 }, { monthlyTokens: '10.00M' }],
    ['10,000,000 tokens read 10.0M', { ...single, inputTokens: 10000000 }, { monthlyTokens: '10.0M' }],
    ['below 1,000 tokens with digit grouping', { ...single, inputTokens: 999 }, { requestTokens: '999', monthlyTokens: '999' }],
    ['a cost of 12.5 rounds to whole dollars', { ...single, outputTokens: 1000000, outputRate: 12.5 }, { monthlyCost: '$13', advice: 'Small testing budget' }],
    ['a cost of 8.7 keeps its one decimal', { ...single, outputTokens: 1000000, outputRate: 8.7 }, { monthlyCost: '$8.7', advice: 'Small testing budget' }],
    ['exactly 25 is a recurring budget', { ...single, outputTokens: 1000000, requestsPerDay: 25, outputRate: 1 }, { monthlyCost: '$25', advice: 'Recurring workflow budget' }],
    ['exactly 250 calls for a review', { ...single, outputTokens: 1000000, requestsPerDay: 250, outputRate: 1 }, { monthlyCost: '$250', advice: 'Review batching and summaries' }],
    ['large costs get digit grouping', { ...single, outputTokens: 1000000, requestsPerDay: 1234, outputRate: 1 }, { monthlyCost: '$1,234' }],
    ['no upper limit on active days', { activeDays: 40 }, { monthlyTokens: '53.0M' }],
  ];

  for (const [name, fields, expected] of CASES) {
    test(name, async () => {
      await reset();
      await setFields(fields);
      const got = await results();
      assert.deepEqual(Object.fromEntries(Object.keys(expected).map((k) => [k, got[k]])), expected);
    });
  }

  test('reset writes the seven defaults back and recomputes', async () => {
    await setFields({ inputTokens: 1, outputTokens: 2, requestsPerDay: 3, activeDays: 4, retryFactor: 5, inputRate: 6, outputRate: 7 });
    await reset();
    const values = await page.evaluate(() => [...document.querySelectorAll('[data-cost-field]')].map((i) => i.value));
    assert.deepEqual(values, ['12000', '2400', '80', '22', '1.15', '0.20', '0.80']);
    assert.equal((await results()).monthlyCost, '$8.74');
  });
});

describe('context estimator', () => {
  let context, page;
  before(async () => { ({ context, page } = await openPage('/context-window/')); });
  after(() => context.close());
  // Every test starts from the page as it loads.
  beforeEach(() => page.reload());

  const results = () => page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('[data-context-result]')].map((el) => [el.dataset.contextResult, el.textContent])));

  test('counts the prefilled sample brief on load', async () => {
    assert.deepEqual(await results(), { chars: '186', words: '25', tokens: '47', handling: 'Send as one focused prompt' });
  });

  const CASES = [
    ['an emptied text still counts one token', '', { chars: '0', words: '0', tokens: '1', handling: 'Send as one focused prompt' }],
    ['white space alone has no words', '  \n\t  ', { chars: '6', words: '0', tokens: '2' }],
    ['words are runs of non-white space', ' one  two\nthree\tfour ', { words: '4' }],
    ['8,000 characters are 2,000 tokens', 'x'.repeat(8000), { chars: '8,000', tokens: '2,000', handling: 'Add a source map first' }],
    ['7,996 characters stay below 2,000 tokens', 'x'.repeat(7996), { tokens: '1,999', handling: 'Send as one focused prompt' }],
    ['80,000 characters are 20,000 tokens', 'x'.repeat(80000), { tokens: '20,000', handling: 'Summarize or split first' }],
  ];

  for (const [name, value, expected] of CASES) {
    test(name, async () => {
      await page.fill('[data-context-text]', value);
      const got = await results();
      assert.deepEqual(Object.fromEntries(Object.keys(expected).map((k) => [k, got[k]])), expected);
    });
  }
});

test('the calculator scripts do nothing on a page without their tool', async () => {
  const { context, page, problems } = await openPage('/docs/');
  for (const file of ['cost-calculator.js', 'context-estimator.js']) {
    await page.addScriptTag({ content: await readFile(path.join(ROOT, 'site', 'templates', 'scripts', file), 'utf8') });
  }
  assert.deepEqual(problems.filter((p) => p.startsWith('page error')), []);
  await context.close();
});
