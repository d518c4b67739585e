// Hostile clients and a lying model server against the running service, for
// faults that need more than one request to show: return addresses that
// become another host once normalised, text holding U+0000, analytics
// batches racing for one day's budget, a stranger holding someone's checkout
// id, usage numbers and error messages of a model server, API keys made and
// revoked in a loop, choices that cost one credit for many, which model
// answers, and a downloads folder that would publish the data folder. Runs on SQLite, and again on
// PostgreSQL (service.hostile.faults.postgres), where requests really run
// side by side in the store.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startGoogleStandin } from '../../../tools/standins/google-oauth.mjs';
import { startPaymentStandin } from '../../../tools/standins/payments.mjs';
import { testCluster } from '../../support/service.mjs';
import { client, googleEnv, signIn, startService } from '../support/service.mjs';
import { startLyingModelServer } from './model-server.mjs';

const json = (body) => ({ method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

describe('sign-in return addresses', () => {
  let svc, google;
  before(async () => {
    google = await startGoogleStandin();
    svc = await startService({ env: { ...googleEnv(google), CORVIX_SIGNIN_PER_MINUTE: '1000' } });
  });
  after(async () => {
    await svc?.close();
    await google?.close();
  });

  // Each of these is a path as written, but "//evil.example/x" once its dot
  // segments are resolved: a browser would follow it to that host.
  const tricks = ['/.//evil.example/x', '/..//evil.example/x', '/%2e//evil.example/x', '/a/..//evil.example/x', '/.%2e//evil.example/x'];

  test('after a finished sign-in every trick lands on the own origin', async () => {
    for (const trick of tricks) {
      const done = await signIn(client(svc.origin), google, { sub: 'r-1', email: 'r@example.com' }, { returnTo: trick });
      assert.equal(done.status, 302, trick);
      assert.equal(done.headers.get('location'), '/', trick);
    }
  });

  test('a cancelled sign-in goes back the same safe way', async () => {
    for (const trick of tricks) {
      const c = client(svc.origin);
      const start = await c.request(`/api/auth/google?${new URLSearchParams({ return_to: trick })}`);
      const consent = await fetch(`${start.headers.get('location')}&deny=1`, { redirect: 'manual' });
      const callback = new URL(consent.headers.get('location'));
      assert.equal(callback.searchParams.get('error'), 'access_denied');
      const back = await c.request(callback.pathname + callback.search);
      assert.equal(back.status, 302, trick);
      assert.equal(back.headers.get('location'), '/', trick);
    }
  });
});

describe('store and budgets', () => {
  let svc, google, c;
  const budget = 200_000;
  before(async () => {
    google = await startGoogleStandin();
    svc = await startService({
      env: { ...googleEnv(google), CORVIX_DEV_STANDINS: '1', CORVIX_ANALYTICS_DAILY_BYTES: String(budget), CORVIX_KEY_CREATIONS_PER_DAY: '5' },
    });
    c = client(svc.origin);
    await signIn(c, google, { sub: 's-1', email: 'store@example.com', name: 'S' });
    const plan = await c.request('/dev/plans', { method: 'POST', json: { email: 'store@example.com', planId: 'veltra', billing: 'annual' } });
    assert.equal(plan.status, 201);
  });
  after(async () => {
    await svc?.close();
    await google?.close();
  });

  test('text holding U+0000 is refused with 400 and nothing of it is stored, on either engine', async () => {
    const keys = () => svc.sql('SELECT COUNT(*) AS n FROM api_keys')[0].n;
    const feedback = () => svc.sql('SELECT COUNT(*) AS n FROM feedback')[0].n;
    const [keysBefore, feedbackBefore] = [keys(), feedback()];
    const cases = [
      ['/api/account/api-keys', { name: 'nul\u0000name' }],
      ['/api/feedback', { siteKey: 'ruva5', message: 'hello\u0000world, a long enough message', contact: '', website: '', path: '/', referrer: '', userAgent: 't' }],
      ['/api/analytics', { name: 'chat_submit', properties: { 'k\u0000': 1 } }],
    ];
    for (const [route, body] of cases) {
      const res = await c.request(route, { method: 'POST', json: body });
      assert.equal(res.status, 400, route);
      assert.match((await res.json()).error, /NUL/, route);
    }
    assert.equal(keys(), keysBefore);
    assert.equal(feedback(), feedbackBefore);
    // A checkout id that decodes to a NUL is no id at all.
    const status = await c.request('/api/polar/status?checkoutId=chk%00x');
    assert.notEqual(status.status, 500);
  });

  test('sixty batches at once store no more than the day budget and one batch', async () => {
    const batch = (n) => ({
      events: Array.from({ length: 20 }, (_, i) => ({
        id: `race-${n}-${i}`, eventName: 'page_view', eventType: 'page', metadata: { note: 'x'.repeat(600) },
      })),
    });
    // The bytes the service counts for a row: its texts and its metadata.
    const bytesOf = (b) => b.events.reduce((sum, e) => sum + e.id.length + 'tracker'.length + e.eventType.length + e.eventName.length + JSON.stringify(e.metadata).length, 0);
    const largest = Math.max(...Array.from({ length: 60 }, (_, n) => bytesOf(batch(n))));
    const statuses = await Promise.all(Array.from({ length: 60 }, (_, n) => fetch(`${svc.origin}/api/analytics/events`, json(batch(n))).then((r) => r.status)));
    const used = Number(svc.sql("SELECT used FROM daily_usage WHERE scope = 'analytics_bytes'")[0].used);
    const stored = Number(svc.sql("SELECT COUNT(*) AS n FROM analytics_events WHERE id LIKE 'race-%'")[0].n);
    assert.ok(statuses.includes(429), 'some batches are refused');
    assert.ok(used < budget + largest, `stored ${used} bytes against a budget of ${budget} (a batch is ${largest})`);
    assert.equal(statuses.filter((s) => s === 200).length * 20, stored, 'every accepted batch is stored whole');
  });

  test('key creations per day end a create-and-revoke loop', async () => {
    const statuses = [];
    for (let i = 0; i < 7; i++) {
      const made = await c.request('/api/account/api-keys', { method: 'POST', json: { name: `loop ${i}` } });
      statuses.push(made.status);
      if (made.status === 201) {
        const { key } = await made.json();
        assert.equal((await c.request(`/api/account/api-keys/${key.id}`, { method: 'DELETE' })).status, 200);
      } else {
        assert.equal(made.status, 429);
        assert.match((await made.json()).error, /today/);
      }
    }
    assert.deepEqual(statuses, [201, 201, 201, 201, 201, 429, 429]);
  });
});

test('revoked keys go with the purge at start once their retention has passed', async (t) => {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'corvix-keys-'));
  t.after(() => rmSync(dataDir, { recursive: true, force: true }));
  const first = await startService({ dataDir });
  await first.close();
  const day = 86_400_000;
  first.sql(`INSERT INTO users (id, google_sub, email, name, picture, email_verified, created_at, updated_at)
             VALUES ('u1', 'sub-k', 'k@example.com', 'K', '', 1, 0, 0)`);
  for (const [id, status, revokedAt] of [['old', 'revoked', Date.now() - 40 * day], ['recent', 'revoked', Date.now() - 5 * day], ['live', 'active', null]])
    first.sql(`INSERT INTO api_keys (id, user_id, name, prefix, secret_hash, status, created_at, revoked_at)
               VALUES ('${id}', 'u1', '${id}', 'cvx_x', 'hash-${id}', '${status}', 0, ${revokedAt ?? 'NULL'})`);
  const second = await startService({ dataDir, env: { CORVIX_REVOKED_KEY_RETENTION_DAYS: '30' } });
  t.after(() => second.close());
  assert.deepEqual(second.sql('SELECT id FROM api_keys ORDER BY id'), [{ id: 'live' }, { id: 'recent' }]);
});

describe('a lying model server', () => {
  let svc, google, models, c, key;
  before(async () => {
    google = await startGoogleStandin();
    models = await startLyingModelServer();
    svc = await startService({
      env: { ...googleEnv(google), CORVIX_DEV_STANDINS: '1', CORVIX_UPSTREAM_BASE_URL: models.baseUrl, CORVIX_API_PER_MINUTE: '1000' },
    });
    c = client(svc.origin);
    await signIn(c, google, { sub: 'm-1', email: 'models@example.com', name: 'M' });
    assert.equal((await c.request('/dev/plans', { method: 'POST', json: { email: 'models@example.com', planId: 'veltra', billing: 'annual' } })).status, 201);
    key = (await (await c.request('/api/account/api-keys', { method: 'POST', json: { name: 'models' } })).json()).key;
  });
  after(async () => {
    await svc?.close();
    await models?.close();
    await google?.close();
  });

  const complete = (prompt, over = {}, token = key.token) =>
    fetch(`${svc.origin}/api/v1/chat/completions`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify({ model: 'ruva-v5', messages: [{ role: 'user', content: prompt }], ...over }),
    });
  const usageOfStream = async (res) => {
    const text = await res.text();
    const withUsage = text.split('\n\n').map((p) => p.replace(/^data: /, '')).filter((d) => d.startsWith('{') && d.includes('"usage"'));
    return JSON.parse(withUsage.at(-1)).usage;
  };

  test('usage counts are never negative and their sum never wraps', async () => {
    for (const prompt of ['usage-max', 'usage-negative']) {
      for (const stream of [false, true]) {
        const res = await complete(prompt, stream ? { stream: true, stream_options: { include_usage: true } } : {});
        assert.equal(res.status, 200, prompt);
        const usage = stream ? await usageOfStream(res) : (await res.json()).usage;
        for (const count of Object.values(usage)) {
          assert.ok(Number.isSafeInteger(count) && count >= 0, `${prompt} ${stream ? 'streamed' : 'whole'}: ${JSON.stringify(usage)}`);
        }
        assert.ok(usage.total_tokens >= usage.prompt_tokens && usage.total_tokens >= usage.completion_tokens, JSON.stringify(usage));
      }
    }
  });

  test("a server's megabyte error message reaches the client cut short", async () => {
    const early = await complete('long-error');
    assert.equal(early.status, 502);
    const message = (await early.json()).error.message;
    assert.ok(message.length > 0 && message.length <= 512, `${message.length} characters`);

    const late = await complete('long-error-late', { stream: true });
    const text = await late.text();
    assert.ok(text.length < 8192, `the stream carried ${text.length} characters`);
    assert.match(text, /"error"/);

    const chat = await c.request('/api/chat', { method: 'POST', json: {
      model: 'ruva-v5', mode: 'agent', thinking: 'standard', contextLength: 'auto', speed: 'balanced', responseStyle: 'balanced',
      sources: {}, messages: [{ role: 'user', content: 'long-error' }], attachments: [], stream: false, turnstileToken: '' } });
    assert.ok((await chat.text()).length < 8192);
  });

  test('n choices cost n Agent credits; a cap that cannot pay for all takes none', async () => {
    const credits = async () => (await (await c.request('/api/auth/session')).json()).billing.remaining.agentCredits;
    const before = await credits();
    assert.equal((await complete('hello', { n: 3 })).status, 200);
    assert.equal(await credits(), before - 3);

    const capped = (await (await c.request('/api/account/api-keys', { method: 'POST', json: { name: 'capped', dailyLimit: 2 } })).json()).key;
    const refused = await complete('hello', { n: 3 }, capped.token);
    assert.equal(refused.status, 429);
    assert.equal((await refused.json()).error.code, 'daily_limit_reached');
    // What the refused request took goes back in the background.
    for (let i = 0; i < 50 && (await credits()) !== before - 3; i++) await new Promise((r) => setTimeout(r, 20));
    assert.equal(await credits(), before - 3);
    assert.equal((await complete('hello', { n: 2 }, capped.token)).status, 200, 'the whole cap is still there');
  });
});

test('/api/runtime says whether the test model answers; asking for it and for a server at once is refused', async () => {
  const server = 'http://127.0.0.1:9/v1';
  for (const [env, testMode] of [[{ CORVIX_UPSTREAM_BASE_URL: server }, false], [{ CORVIX_UPSTREAM_BASE_URL: server, CORVIX_USE_TEST_MODEL: '1' }, true]]) {
    const svc = await startService({ env });
    try {
      const runtime = await (await fetch(`${svc.origin}/api/runtime`)).json();
      assert.equal(runtime.testMode, testMode, JSON.stringify(env));
      assert.equal(runtime.keySource === 'built-in test model', testMode, JSON.stringify(env));
    } finally {
      await svc.close();
    }
  }
  await assert.rejects(startService({ env: { CORVIX_USE_TEST_MODEL: '1', CORVIX_MODEL_BACKEND: 'openai' } }), /CORVIX_USE_TEST_MODEL/);
});

describe('a stranger holding a checkout id', () => {
  const products = 'tavin:monthly=prod_tm,tavin:annual=prod_ta,orlen=prod_o';
  let svc, google, pay;
  before(async () => {
    google = await startGoogleStandin();
    pay = await startPaymentStandin();
    svc = await startService({
      env: { ...googleEnv(google), CORVIX_SIGNIN_PER_MINUTE: '1000', CORVIX_POLAR_API_URL: pay.polarApiUrl,
        CORVIX_POLAR_ACCESS_TOKEN: pay.polarToken, CORVIX_POLAR_PRODUCTS: products },
    });
  });
  after(async () => {
    await svc?.close();
    await pay?.close();
    await google?.close();
  });

  const confirm = (who, id) => who.request(`/api/polar/confirm?checkout_id=${id}`, { method: 'POST', headers: { 'content-type': 'application/json' } });
  const billing = async (who) => (await (await who.request('/api/auth/session')).json()).billing;

  test('learns only what the return page shows, and can neither bind nor claim the plan', async () => {
    // The buyer pays before signing in: the plan waits for the buyer's claim.
    const buyer = client(svc.origin);
    const opened = await (await buyer.request('/api/checkout', { method: 'POST', json: { planId: 'tavin', billing: 'annual' } })).json();
    pay.pay(opened.checkoutId);

    // A stranger with no cookies, one with a claim of its own, and one signed in.
    const bare = client(svc.origin);
    const claimed = client(svc.origin);
    await claimed.request('/api/checkout', { method: 'POST', json: { planId: 'orlen', billing: 'annual' } });
    const signedIn = client(svc.origin);
    await signIn(signedIn, google, { sub: 'x-1', email: 'stranger@example.com' });
    for (const stranger of [bare, claimed, signedIn]) {
      const res = await confirm(stranger, opened.checkoutId);
      assert.equal(res.status, 200);
      assert.deepEqual(await res.json(), { status: 'COMPLETED', accountAttached: false, claimPending: true });
      assert.equal((await stranger.request('/api/polar/status', { method: 'POST', json: { checkoutId: opened.checkoutId } })).status, 404);
    }
    // Signing in afterwards binds nothing to the strangers.
    await signIn(claimed, google, { sub: 'x-2', email: 'stranger2@example.com' });
    await signIn(bare, google, { sub: 'x-3', email: 'stranger3@example.com' });
    for (const stranger of [bare, claimed, signedIn]) assert.equal((await billing(stranger)).active, false);

    // The buyer's own browser learns the plan and gets it at sign-in.
    const own = await confirm(buyer, opened.checkoutId);
    assert.equal((await own.json()).planId, 'tavin');
    await signIn(buyer, google, { sub: 'b-1', email: 'buyer@example.com' });
    assert.equal((await billing(buyer)).planId, 'tavin');
    assert.equal(svc.sql('SELECT COUNT(*) AS n FROM subscriptions')[0].n, 1);
  });

  test('the desktop road still confirms from a browser without the buyer\'s session', async () => {
    // The window is signed in; the payment ends in the user's browser, which
    // holds neither the window's session nor its claim.
    const window = client(svc.origin);
    await signIn(window, google, { sub: 'd-1', email: 'desk@example.com' });
    const opened = await (await window.request('/api/checkout', { method: 'POST', json: { planId: 'tavin', billing: 'monthly', surface: 'desktop' } })).json();
    const back = new URL(pay.pay(opened.checkoutId));
    assert.equal(back.searchParams.get('surface'), 'desktop');
    const browser = client(svc.origin);
    const res = await browser.request(`/api/polar/confirm${back.search}`, { method: 'POST', headers: { 'content-type': 'application/json' } });
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { status: 'COMPLETED', accountAttached: true, claimPending: false });
    // Back in the window (billing_return=1), the plan is the account's.
    assert.equal((await billing(window)).planId, 'tavin');
  });
});

describe('the downloads folder', { skip: testCluster() ? 'the same on either engine: run once, on SQLite' : false }, () => {
  test('refuses to start when it is, holds or lies in the data folder outside its own downloads folder', async (t) => {
    const root = mkdtempSync(path.join(tmpdir(), 'corvix-folders-'));
    t.after(() => rmSync(root, { recursive: true, force: true }));
    const data = path.join(root, 'data');
    mkdirSync(data);
    symlinkSync(data, path.join(root, 'link-to-data'));
    const refused = [data, `${data}/`, path.join(data, 'public'), path.join(root, 'x', '..', 'data'), root,
      path.join(root, 'link-to-data'), path.join(root, 'link-to-data', 'sub'), path.join(data, 'downloads', '..')];
    for (const downloads of refused) {
      await assert.rejects(startService({ dataDir: data, env: { CORVIX_DOWNLOADS_DIR: downloads } }), /CORVIX_DOWNLOADS_DIR/, downloads);
    }
    // The data folder's own downloads folder is the default, and stays allowed.
    const allowed = [path.join(root, 'data-public'), path.join(root, 'downloads'), path.join(data, 'downloads'), path.join(data, 'downloads', 'v1')];
    for (const downloads of allowed) {
      const svc = await startService({ dataDir: data, env: { CORVIX_DOWNLOADS_DIR: downloads } });
      await svc.close();
    }
  });
});
