// Sign-in against the Google stand-in (the same OAuth 2.0 code flow with
// PKCE): the web road ending in a session cookie, the desktop road ending in a
// one-time code for the deep link, bound to the window that started it, and
// its exchange, sign-out, and the ways a flow can be broken, replayed or
// handed to another window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import http from 'node:http';
import { client, deepLinkOf, googleEnv, proofKey, signIn, startService } from './support/service.mjs';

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
  test('a callback from another browser neither signs in nor spoils the real one; a replay or an unknown state does not sign in', async () => {
    google.setProfile({ sub: 'g-6', email: 'e@example.com' });
    const c = client(svc.origin);
    const start = await c.request('/api/auth/google?return_to=%2F');
    const consent = await fetch(start.headers.get('location'), { redirect: 'manual' });
    const callback = new URL(consent.headers.get('location'));
    // Another browser (no binding cookie, or a wrong one) cannot finish this flow.
    for (const headers of [{}, { cookie: 'corvix_oauth=forged' }]) {
      const stranger = await fetch(`${svc.origin}${callback.pathname}${callback.search}`, { redirect: 'manual', headers });
      assert.equal(stranger.status, 400);
      assert.equal(stranger.headers.getSetCookie().some((l) => l.startsWith('corvix_session=')), false);
    }
    // The browser that started it still can, once.
    const real = await c.request(callback.pathname + callback.search);
    assert.equal(real.status, 302);
    assert.equal((await session(c, '?scope=identity')).authenticated, true);
    const replay = await client(svc.origin).request(callback.pathname + callback.search);
    assert.equal(replay.status, 400);
    const unknown = await c.request('/api/auth/google/callback?state=nope&code=x');
    assert.equal(unknown.status, 400);
  });

  test('a state-changing call whose Host and Origin are both a foreign name is refused (DNS rebinding)', async () => {
    const { port } = new URL(svc.origin);
    const post = (host, origin) => new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port, path: '/api/auth/logout', method: 'POST', headers: { host, origin } }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      });
      req.on('error', reject);
      req.end();
    });
    const rows = [
      [`rebind.example:${port}`, `http://rebind.example:${port}`, 403],
      [`127.0.0.1:${port}`, `http://127.0.0.1:${port}`, 200],
      [`localhost:${port}`, `http://localhost:${port}`, 200],
      [`rebind.example:${port}`, 'https://localhost:8443', 200],
    ];
    for (const [host, origin, status] of rows) assert.equal(await post(host, origin), status, `${host} ${origin}`);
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
  // A window starts the sign-in with its proof key; the user's browser runs
  // Google's part and ends on the page with the deep link.
  async function desktopCode(profile, { returnTo = '/?surface=desktop', key = proofKey() } = {}) {
    const browser = client(svc.origin);
    const page = await signIn(browser, google, profile, { returnTo, surface: 'desktop', challenge: key.challenge });
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    assert.equal(page.headers.getSetCookie().some((l) => l.startsWith('corvix_session=')), false, 'the browser is not signed in');
    const html = await page.text();
    const link = deepLinkOf(html);
    const url = new URL(link);
    assert.equal(url.protocol, 'corvix:');
    assert.ok(html.includes(`window.location.href = "${link.replaceAll('&', '\\u0026')}"`));
    assert.equal(url.searchParams.has('code_challenge'), false, 'the deep link carries no proof');
    return { code: url.searchParams.get('code'), returnTo: url.searchParams.get('return_to'), key };
  }
  const exchange = (c, json) => c.request('/api/auth/desktop/exchange', { method: 'POST', json });

  test('the deep link carries a one-time code and the return path; the window that started it is signed in once', async () => {
    const { code, returnTo, key } = await desktopCode({ sub: 'g-10', email: 'desk@example.com', name: 'Desk' },
      { returnTo: '/?panel=account&surface=desktop' });
    assert.equal(returnTo, '/?panel=account&surface=desktop');
    assert.ok(code.length >= 40);
    const stored = svc.sql('SELECT code_hash, challenge FROM desktop_codes');
    assert.ok(stored.every((r) => r.code_hash !== code), 'the code is stored hashed');
    assert.ok(stored.some((r) => r.challenge === key.challenge));

    const view = client(svc.origin);
    const ok = await exchange(view, { code, codeVerifier: key.verifier });
    assert.equal(ok.status, 200);
    assert.equal((await ok.json()).authenticated, true);
    assert.equal((await session(view, '?scope=identity')).user.email, 'desk@example.com');

    const replay = await exchange(client(svc.origin), { code, codeVerifier: key.verifier });
    assert.equal(replay.status, 401);
    const body = await replay.json();
    assert.equal(body.authenticated, false);
    assert.equal(body.error, 'Desktop sign-in expired. Start Google login again from corvix.');
    assert.equal(replay.headers.getSetCookie().length, 0);
  });

  test('a code handed to a window that did not start its sign-in signs nobody in and stays usable for the one that did', async () => {
    const { code, key } = await desktopCode({ sub: 'g-11', email: 'attacker@example.com' });
    const victim = client(svc.origin);
    for (const codeVerifier of [undefined, '', proofKey().verifier, key.challenge, 'x'.repeat(200)]) {
      const res = await exchange(victim, { code, codeVerifier });
      assert.equal(res.status, 401, String(codeVerifier));
      assert.equal(victim.jar.has('corvix_session'), false);
    }
    assert.equal((await exchange(client(svc.origin), { code, codeVerifier: key.verifier })).status, 200);
  });

  test('a desktop start without a proof key, or with another method, is refused before Google', async () => {
    for (const extra of ['', '&code_challenge=short', `&code_challenge=${proofKey().challenge}&code_challenge_method=plain`]) {
      const res = await client(svc.origin).request(`/api/auth/google?return_to=%2F&surface=desktop${extra}`);
      assert.equal(res.status, 400, extra);
      assert.match(res.headers.get('content-type'), /text\/html/);
    }
    // The web road needs none.
    assert.equal((await client(svc.origin).request('/api/auth/google?return_to=%2F')).status, 302);
  });

  test('bad exchange bodies are refused without a session', async () => {
    const cases = [
      [{}, 400],
      [{ code: 42 }, 400],
      [{ code: '' }, 401],
      [{ code: 'x'.repeat(3000) }, 401],
      [{ code: 'not-a-code' }, 401],
      [{ code: 'not-a-code', codeVerifier: proofKey().verifier }, 401],
    ];
    for (const [json, status] of cases) {
      const c = client(svc.origin);
      const res = await exchange(c, json);
      assert.equal(res.status, status, JSON.stringify(json).slice(0, 40));
      assert.equal((await res.json()).authenticated, false);
      assert.equal(c.jar.has('corvix_session'), false);
    }
  });
});
