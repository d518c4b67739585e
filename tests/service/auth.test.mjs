// Sign-in against the Google stand-in (the same OAuth 2.0 code flow with
// PKCE): the web road ending in a session cookie, the desktop road ending in a
// one-time code for the deep link and its exchange, sign-out, and the ways a
// flow can be broken or replayed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { client, googleEnv, signIn, startService } from './support/service.mjs';

let svc, google;
before(async () => {
  google = await startGoogleStandin();
  svc = await startService({ env: { ...googleEnv(google), CORVIX_TEST_ACCOUNTS: 'Tester@Example.com', CORVIX_SIGNIN_PER_MINUTE: '1000' } });
});
after(async () => {
  await svc.close();
  await google.close();
});

const session = async (c, scope = '') => (await c.request(`/api/auth/session${scope}`)).json();

describe('web sign-in', () => {
  test('ends on the return path with a session cookie, and the session names the user', async () => {
    const c = client(svc.origin);
    const done = await signIn(c, google, { sub: 'g-1', email: 'ada@example.com', name: 'Ada', picture: 'https://images.example/ada.png' }, { returnTo: '/?panel=account' });
    assert.equal(done.status, 302);
    assert.equal(done.headers.get('location'), '/?panel=account');
    const cookie = done.headers.getSetCookie().find((l) => l.startsWith('corvix_session='));
    assert.match(cookie, /HttpOnly/);
    assert.match(cookie, /Secure/);
    assert.match(cookie, /SameSite=Lax/);
    const s = await session(c, '?scope=identity');
    assert.deepEqual(s, { authenticated: true, googleConfigured: true, user: { email: 'ada@example.com', name: 'Ada', picture: 'https://images.example/ada.png' } });
    const full = await session(c);
    assert.deepEqual(full.billing, { active: false });
    assert.equal(full.grayTestAccount, false);
  });

  test('return_to stays on this origin', async () => {
    const cases = [
      ['https://evil.example/', '/'],
      ['//evil.example/x', '/'],
      ['/\\evil.example', '/'],
      ['relative', '/'],
      ['/api/auth/google?x=1', '/'],
      ['/pricing/?surface=desktop#plans', '/pricing/?surface=desktop#plans'],
      ['', '/'],
    ];
    for (const [given, expected] of cases) {
      const c = client(svc.origin);
      const done = await signIn(c, google, { sub: 'g-2', email: 'b@example.com' }, { returnTo: given });
      assert.equal(done.headers.get('location'), expected, given);
    }
  });

  test('a test account is marked on the session', async () => {
    const c = client(svc.origin);
    await signIn(c, google, { sub: 'g-3', email: 'tester@example.com', name: 'T' });
    const full = await session(c);
    assert.equal(full.grayTestAccount, true);
  });

  test('sign-out ends the session on the service, not only in the browser', async () => {
    const c = client(svc.origin);
    await signIn(c, google, { sub: 'g-4', email: 'c@example.com' });
    const cookie = c.jar.get('corvix_session');
    const out = await c.request('/api/auth/logout', { method: 'POST' });
    assert.equal(out.status, 200);
    assert.match(out.headers.get('set-cookie'), /corvix_session=; Path=\/; Max-Age=0/);
    const replay = await fetch(`${svc.origin}/api/auth/session?scope=identity`, { headers: { cookie: `corvix_session=${cookie}` } });
    assert.equal((await replay.json()).authenticated, false);
  });

  test('a tampered session cookie is refused', async () => {
    const c = client(svc.origin);
    await signIn(c, google, { sub: 'g-5', email: 'd@example.com' });
    const good = c.jar.get('corvix_session');
    const [value, mac] = good.split('.');
    const flipped = value.slice(0, -1) + (value.endsWith('A') ? 'B' : 'A');
    for (const cookie of [`${flipped}.${mac}`, `${value}.${mac.slice(0, -2)}`, value]) {
      const res = await fetch(`${svc.origin}/api/auth/session?scope=identity`, { headers: { cookie: `corvix_session=${cookie}` } });
      assert.equal((await res.json()).authenticated, false, cookie);
    }
  });
});

describe('broken flows', () => {
  test('a callback without the browser binding, with an unknown state, or replayed, does not sign in', async () => {
    const c = client(svc.origin);
    const start = await c.request('/api/auth/google?return_to=%2F');
    const consent = await fetch(start.headers.get('location'), { redirect: 'manual' });
    const callback = new URL(consent.headers.get('location'));
    // Another browser (no binding cookie) cannot finish this flow.
    const stranger = await fetch(`${svc.origin}${callback.pathname}${callback.search}`, { redirect: 'manual' });
    assert.equal(stranger.status, 400);
    assert.equal(stranger.headers.getSetCookie().some((l) => l.startsWith('corvix_session=')), false);
    // The state was used up by that attempt.
    const late = await c.request(callback.pathname + callback.search);
    assert.equal(late.status, 400);
    const unknown = await c.request('/api/auth/google/callback?state=nope&code=x');
    assert.equal(unknown.status, 400);
    assert.equal((await session(c, '?scope=identity')).authenticated, false);
  });

  test('a refused consent returns to the page signed out', async () => {
    const c = client(svc.origin);
    const start = await c.request('/api/auth/google?return_to=%2Fdocs%2F');
    const consent = await fetch(start.headers.get('location') + '&deny=1', { redirect: 'manual' });
    const callback = new URL(consent.headers.get('location'));
    const back = await c.request(callback.pathname + callback.search);
    assert.equal(back.status, 302);
    assert.equal(back.headers.get('location'), '/docs/');
    assert.equal((await session(c, '?scope=identity')).authenticated, false);
  });

  test('a code Google does not accept ends with an error page and no session', async () => {
    const c = client(svc.origin);
    const start = await c.request('/api/auth/google?return_to=%2F');
    const consent = await fetch(start.headers.get('location'), { redirect: 'manual' });
    const callback = new URL(consent.headers.get('location'));
    callback.searchParams.set('code', 'forged-code');
    const res = await c.request(callback.pathname + callback.search);
    assert.equal(res.status, 502);
    assert.match(res.headers.get('content-type'), /text\/html/);
    assert.equal((await session(c, '?scope=identity')).authenticated, false);
  });
});

describe('desktop sign-in', () => {
  async function desktopCode(profile, returnTo = '/?surface=desktop') {
    const browser = client(svc.origin);
    const page = await signIn(browser, google, profile, { returnTo, surface: 'desktop' });
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    assert.equal(page.headers.getSetCookie().some((l) => l.startsWith('corvix_session=')), false, 'the browser is not signed in');
    const html = await page.text();
    const link = /href="(corvix:\/\/auth\/callback\?[^"]+)"/.exec(html)[1].replaceAll('&amp;', '&');
    const url = new URL(link);
    assert.equal(url.protocol, 'corvix:');
    assert.ok(html.includes(`window.location.href = "${link.replaceAll('&', '\\u0026')}"`));
    return { code: url.searchParams.get('code'), returnTo: url.searchParams.get('return_to') };
  }

  test('the deep link carries a one-time code and the return path; the exchange signs the web view in once', async () => {
    const { code, returnTo } = await desktopCode({ sub: 'g-10', email: 'desk@example.com', name: 'Desk' }, '/?panel=account&surface=desktop');
    assert.equal(returnTo, '/?panel=account&surface=desktop');
    assert.ok(code.length >= 40);
    const [stored] = svc.sql('SELECT code_hash FROM desktop_codes');
    assert.notEqual(stored.code_hash, code, 'the code is stored hashed');

    const view = client(svc.origin);
    const ok = await view.request('/api/auth/desktop/exchange', { method: 'POST', json: { code } });
    assert.equal(ok.status, 200);
    assert.equal((await ok.json()).authenticated, true);
    assert.equal((await session(view, '?scope=identity')).user.email, 'desk@example.com');

    const other = client(svc.origin);
    const replay = await other.request('/api/auth/desktop/exchange', { method: 'POST', json: { code } });
    assert.equal(replay.status, 401);
    const body = await replay.json();
    assert.equal(body.authenticated, false);
    assert.equal(body.error, 'Desktop sign-in expired. Start Google login again from corvix.');
    assert.equal(replay.headers.getSetCookie().length, 0);
  });

  test('bad exchange bodies are refused without a session', async () => {
    const cases = [
      [{}, 400],
      [{ code: 42 }, 400],
      [{ code: '' }, 401],
      [{ code: 'x'.repeat(3000) }, 401],
      [{ code: 'not-a-code' }, 401],
    ];
    for (const [json, status] of cases) {
      const c = client(svc.origin);
      const res = await c.request('/api/auth/desktop/exchange', { method: 'POST', json });
      assert.equal(res.status, status, JSON.stringify(json).slice(0, 40));
      assert.equal((await res.json()).authenticated, false);
      assert.equal(c.jar.has('corvix_session'), false);
    }
  });
});
