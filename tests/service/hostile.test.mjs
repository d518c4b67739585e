// Hostile inputs, sent over loopback the way an outside attacker would: JSON
// nested far past any use, spellings of one site path near the head limit,
// chat bodies of empty objects, a crowd of idle connections, and a short run
// of generated JSON and HTTP inputs against every route of the service's
// table. Each must get a clear refusal (never a 500), and afterwards the
// service must still answer and stay within its memory bound. The attacks
// themselves live in hostile/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { client, googleEnv, signIn, startService } from './support/service.mjs';
import { answers, idleConnections, inParallel, memory, rawStatus } from './hostile/probe.mjs';
import { deepJsonAttacks } from './hostile/deep-json.mjs';
import { spellings } from './hostile/site-cache.mjs';
import { emptyObjects } from './hostile/chat-bomb.mjs';
import { body, query, randomSource, rawRequests, routeTable } from './hostile/fuzz.mjs';

// The most resident memory the service may reach through this whole suite.
const MEMORY_BOUND_MIB = 160;
const MiB = 1024;  // memory() counts KiB

let svc, google, apiKey, cookie;
before(async () => {
  google = await startGoogleStandin();
  svc = await startService({
    env: { ...googleEnv(google), CORVIX_DEV_STANDINS: '1', CORVIX_GUEST_PER_MINUTE: '1000000', CORVIX_SIGNIN_PER_MINUTE: '1000000',
      CORVIX_API_PER_MINUTE: '1000000', CORVIX_ANALYTICS_DAILY_BYTES: '1000000000' },
  });
  // A signed-in account with a plan and an API key, so that generated inputs
  // reach the handlers behind sign-in and keys.
  const c = client(svc.origin);
  await signIn(c, google, { sub: 'hostile-1', email: 'hostile@example.com', name: 'H' });
  const plan = await c.request('/dev/plans', { method: 'POST', json: { email: 'hostile@example.com', planId: 'veltra', billing: 'annual' } });
  assert.equal(plan.status, 201);
  const key = await (await c.request('/api/account/api-keys', { method: 'POST', json: { name: 'hostile' } })).json();
  apiKey = key.key.token;
  cookie = [...c.jar].map(([k, v]) => `${k}=${v}`).join('; ');
});
after(async () => {
  await svc?.close();
  await google?.close();
});

const post = (path, payload, headers = {}) =>
  fetch(`${svc.origin}${path}`, { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: payload });
const mem = () => memory(svc.child.pid);

describe('hostile inputs', () => {
  test('JSON nested sixty thousand deep is refused with 400, wherever it is sent', async () => {
    for (const attack of deepJsonAttacks({ apiKey })) {
      const res = await post(attack.path, attack.body, attack.headers);
      assert.equal(res.status, 400, attack.what);
      const answer = await res.json();
      const message = typeof answer.error === 'string' ? answer.error : answer.error?.message;
      assert.equal(message, 'The request body nests too deeply.', attack.what);
      assert.ok(await answers(svc.origin), `alive after ${attack.what}`);
    }
  });

  test('thousands of spellings of one site path cost one cache entry', async () => {
    const paths = spellings(5000);
    const before = mem();
    await inParallel(paths.length, 8, async (i) => {
      const res = await fetch(svc.origin + paths[i]);
      assert.equal(res.status, 200);
      await res.arrayBuffer();
    });
    const grown = mem().rss - before.rss;
    assert.ok(grown < 24 * MiB, `resident memory grew by ${grown} KiB over ${paths.length} spellings`);
  });

  test('a chat body of empty objects is refused before it costs memory; one past the cap is not read', async () => {
    const before = mem();
    const bomb = emptyObjects(9.5 * 1024 * 1024);
    const statuses = [];
    await inParallel(4, 4, async () => {
      const res = await post('/api/chat', bomb);
      statuses.push(res.status);
      assert.equal((await res.json()).error, 'The request body holds too many values.');
    });
    assert.deepEqual(statuses, [400, 400, 400, 400]);
    const over = await post('/api/chat', emptyObjects(16 * 1024 * 1024));
    assert.equal(over.status, 413);
    const grown = mem().peak - before.peak;
    assert.ok(grown < 96 * MiB, `peak memory grew by ${grown} KiB for four bodies of ${bomb.length} bytes`);
  });

  test('generated JSON and HTTP inputs for every route get answers, never a server error', async () => {
    const seed = Number(process.env.CORVIX_FUZZ_SEED ?? Date.now() % 100000);
    const r = randomSource(seed);
    const routes = routeTable(process.env.CORVIX_SERVICE_ROUTES_BIN);
    assert.ok(routes.length > 20, `${routes.length} routes`);
    const failures = [];
    for (const route of routes) {
      for (let i = 0; i < 24; i++) {
        const path = route.path + (route.item ? encodeURIComponent(String(r.pick(['key_1', '', '..', '%00', 'x'.repeat(300)]))) : '') + query(r);
        const headers = {};
        // Signing out would end the session the other inputs use.
        if (r.chance(0.5) && route.path !== '/api/auth/logout') headers.cookie = cookie;
        if (r.chance(0.5)) headers.authorization = `Bearer ${apiKey}`;
        const init = { method: route.method, headers, redirect: 'manual' };
        if (!['GET', 'HEAD'].includes(route.method)) {
          init.body = body(r);
          headers['content-type'] = 'application/json';
        }
        const res = await fetch(svc.origin + path, init).catch((error) => ({ status: `failed: ${error.message}` }));
        if (res.arrayBuffer) await res.arrayBuffer();
        if (res.status === 500 || typeof res.status !== 'number') failures.push(`${route.method} ${path.slice(0, 120)}: ${res.status}`);
      }
      for (const raw of rawRequests(route.path)) {
        const status = await rawStatus(svc.origin, raw).catch((error) => error.message);
        if (status === 500 || typeof status !== 'number') failures.push(`raw ${JSON.stringify(raw.slice(0, 60))}: ${status}`);
      }
    }
    assert.deepEqual(failures, [], `seed ${seed}`);
    assert.ok(await answers(svc.origin));
  });

  test('after all this the service answers and stayed within its memory bound', async () => {
    assert.ok(await answers(svc.origin));
    const { peak } = mem();
    assert.ok(peak < MEMORY_BOUND_MIB * MiB, `peak resident memory ${Math.round(peak / MiB)} MiB`);
  });
});

describe('a crowd of idle connections', () => {
  test('locks no other client out and does not flood the log, with few descriptors', async (t) => {
    // 256 descriptors, as a small system gives; the crowd is larger.
    const own = await startService({
      prefix: ['prlimit', '--nofile=256:256', '--'],
      env: { CORVIX_ACCESS_LOG: '1', CORVIX_MAX_CONNECTIONS_PER_NETWORK: '64' },
    });
    const crowd = await idleConnections(own.origin, 300);
    t.after(async () => {
      for (const s of crowd) s.destroy();
      await own.close();
    });
    const started = Date.now();
    assert.ok(await answers(own.origin, { localAddress: '127.0.0.2', timeout: 3000 }), 'another address gets in');
    assert.ok(await answers(own.origin, { timeout: 3000 }), 'so does the crowd\'s own address, in place of its oldest idle connection');
    assert.ok(Date.now() - started < 6000);
    // A second wave keeps shedding the oldest, and the log stays short.
    const wave = await idleConnections(own.origin, 300);
    for (const s of wave) crowd.push(s);
    assert.ok(await answers(own.origin, { localAddress: '127.0.0.3', timeout: 3000 }));
    const noisy = own.output().split('\n').filter((l) => /accept:|connection refused/.test(l));
    assert.ok(noisy.length < 10, `${noisy.length} log lines:\n${noisy.slice(0, 5).join('\n')}`);
  });
});
