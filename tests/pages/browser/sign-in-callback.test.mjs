// The desktop sign-in completion page in chromium: the code exchange with the
// verifier the window kept, every status, the links set before any check, and
// the history entry replaced.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pageSuite } from '../support/suite.mjs';
import { siteBuild } from '../support/browser.mjs';
import { SIGN_IN_VERIFIER_KEY } from '../../../common/surface.mjs';

const EXCHANGE = '/api/auth/desktop/exchange';
const VERIFIER = 'v'.repeat(43);
const keptVerifier = (page) => page.evaluate((key) => sessionStorage.getItem(key), SIGN_IN_VERIFIER_KEY);

describe('desktop sign-in completion page', () => {
  const suite = pageSuite();
  const callback = (query) => `${suite.site.origin}/desktop/auth/callback/${query}`;

  test('the document greets with the service domain before the script runs', () => {
    const { siteDir, config } = siteBuild();
    const html = readFileSync(path.join(siteDir, 'desktop/auth/callback/index.html'), 'utf8');
    assert.ok(html.includes(`Connecting to ${config.domain}...`));
    assert.ok(html.includes(`<link rel="canonical" href="${config.origin}/desktop/auth/callback/">`));
    assert.ok(html.includes('<meta name="robots" content="noindex,nofollow">'));
  });

  test('a good code signs the web view in and replaces the page with the return path', async () => {
    suite.site.route(`POST ${EXCHANGE}`, {
      status: 200,
      json: { authenticated: true },
      headers: { 'set-cookie': 'corvix_session=s1; Path=/; HttpOnly; SameSite=Lax' },
    });
    const { page, context, errors } = await suite.open();
    await page.goto(`${suite.site.origin}/pricing/`);
    // The sign-in was started in this window, which kept its verifier.
    await page.evaluate(([key, value]) => sessionStorage.setItem(key, value), [SIGN_IN_VERIFIER_KEY, VERIFIER]);
    await page.goto(callback('?surface=desktop&code=c-123&return_to=%2Fchat%3Fb%3D2%26a%3D1%23tail'));
    await page.waitForURL((url) => url.pathname === '/chat');
    const url = new URL(page.url());
    assert.equal(url.search, '?b=2&a=1&surface=desktop');
    assert.equal(url.hash, '#tail');

    const [exchange] = suite.site.calls(EXCHANGE);
    assert.equal(exchange.method, 'POST');
    assert.equal(exchange.headers['content-type'], 'application/json');
    assert.deepEqual(exchange.json, { code: 'c-123', codeVerifier: VERIFIER });
    assert.equal(await keptVerifier(page), null, 'the verifier is forgotten once it signed the window in');
    const cookies = await context.cookies(suite.site.origin);
    assert.ok(cookies.some((c) => c.name === 'corvix_session' && c.value === 's1'));

    // The completion page left no history entry of its own.
    await page.goBack();
    assert.equal(new URL(page.url()).pathname, '/pricing/');
    assert.deepEqual(errors, []);
  });

  const failures = [
    {
      name: 'no code',
      query: '?surface=desktop&return_to=%2Fdocs%2F',
      answer: null,
      status: 'Sign-in code is missing. Open Workspace and try Google login again.',
      target: '/docs/?surface=desktop',
    },
    {
      name: 'refused with a reason',
      query: '?code=used&return_to=%2F%2Fevil.test%2F',
      answer: { status: 400, json: { authenticated: false, error: 'This sign-in code was already used.' } },
      status: 'This sign-in code was already used.',
      target: '/?surface=desktop',
    },
    {
      name: '2xx without authenticated true',
      query: '?code=c&return_to=%2Fpricing%2F%3Fsurface%3Dweb%26x%3D1',
      answer: { status: 200, json: { ok: true } },
      status: 'Desktop sign-in expired. Start Google login again from corvix.',
      target: '/pricing/?surface=desktop&x=1',
    },
    {
      name: 'an error body that is not JSON',
      query: '?code=c&return_to=%2Fapi%2Fauth%2Fgoogle',
      answer: { status: 502, body: '<html>Bad gateway</html>', headers: { 'content-type': 'text/html' } },
      status: 'Desktop sign-in expired. Start Google login again from corvix.',
      target: '/?surface=desktop',
    },
    {
      name: 'the request fails',
      query: '?code=c&return_to=%2F%5Cevil.test',
      answer: 'abort',
      status: 'Desktop sign-in could not finish. Open Workspace and try again.',
      target: '/?surface=desktop',
    },
  ];
  for (const row of failures) {
    test(`failure: ${row.name}`, async () => {
      const { page, errors } = await suite.open();
      if (row.answer === 'abort') await page.route(`**${EXCHANGE}`, (route) => route.abort());
      else if (row.answer) suite.site.route(`POST ${EXCHANGE}`, row.answer);
      await page.goto(`${suite.site.origin}/pricing/`);
      await page.evaluate(([key, value]) => sessionStorage.setItem(key, value), [SIGN_IN_VERIFIER_KEY, VERIFIER]);
      await page.goto(callback(row.query));
      await page.waitForFunction(
        (text) => document.getElementById('status').textContent === text,
        row.status,
      );
      assert.ok(await page.locator('#status').evaluate((el) => el.classList.contains('is-error')));
      for (const id of ['#brandLink', '#workspaceLink']) {
        assert.equal(await page.locator(id).getAttribute('href'), row.target, id);
      }
      assert.equal(new URL(page.url()).pathname, '/desktop/auth/callback/');
      assert.equal(suite.site.calls(EXCHANGE).length, row.answer && row.answer !== 'abort' ? 1 : 0);
      // A failed exchange (another sign-in's code, say) keeps the verifier for
      // the code of this window's own sign-in.
      assert.equal(await keptVerifier(page), VERIFIER);
      assert.deepEqual(errors, []);
    });
  }

  test('"Open Workspace" after a failure opens the target', async () => {
    const { page } = await suite.open();
    await page.goto(callback('?return_to=%2Fdocs%2F'));
    await page.getByRole('link', { name: 'Open Workspace' }).click();
    await page.waitForURL((url) => url.pathname === '/docs/');
    assert.equal(new URL(page.url()).search, '?surface=desktop');
  });
});
