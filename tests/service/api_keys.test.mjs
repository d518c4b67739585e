// API keys of a signed-in account and the public API they open, driven with
// the official openai client: the plan gate, the key's life (secret shown
// once, stored hashed, renamed, capped, revoked), and the guide's statuses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import OpenAI from 'openai';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { client, googleEnv, signIn, startService } from './support/service.mjs';

let svc, google;
before(async () => {
  google = await startGoogleStandin();
  svc = await startService({ env: { ...googleEnv(google), CORVIX_DEV_STANDINS: '1', CORVIX_SIGNIN_PER_MINUTE: '1000' } });
});
after(async () => {
  await svc.close();
  await google.close();
});

const grantPlan = async (email, planId = 'tavin') => {
  const res = await fetch(`${svc.origin}/dev/plans`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, planId, billing: 'monthly' }),
  });
  assert.equal(res.status, 201);
};

// Every test signs in accounts of its own, so none depends on keys or uses
// another left behind.
let accounts = 0;

/** A fresh signed-in account (with a plan when asked): its client and email. */
async function account({ plan = false } = {}) {
  accounts += 1;
  const email = `keys-${accounts}@example.com`;
  const c = client(svc.origin);
  await signIn(c, google, { sub: `keys-${accounts}`, email, name: `Owner ${accounts}` });
  if (plan) await grantPlan(email);
  return { c, email };
}

/** A key made for `c`, with its secret. */
async function createKey(c, json) {
  const res = await c.request('/api/account/api-keys', { method: 'POST', json });
  assert.equal(res.status, 201);
  return (await res.json()).key;
}

/** The secret of a new key of a fresh account with a plan. */
async function planKey(json = { name: 'sdk' }) {
  const { c } = await account({ plan: true });
  return (await createKey(c, json)).token;
}

const keysOf = async (c) => (await (await c.request('/api/account/api-keys')).json()).keys;
const keyRowsOf = (email) => svc.sql(`SELECT * FROM api_keys WHERE user_id = (SELECT id FROM users WHERE email = '${email}') ORDER BY id`);
const openai = (apiKey) => new OpenAI({ apiKey, baseURL: `${svc.origin}/api/v1`, maxRetries: 0 });

describe('key management', () => {
  test('signed out: 401 with ok false', async () => {
    const anon = client(svc.origin);
    for (const [method, path] of [['GET', '/api/account/api-keys'], ['POST', '/api/account/api-keys'], ['PATCH', '/api/account/api-keys/key_x'], ['DELETE', '/api/account/api-keys/key_x']]) {
      const res = await anon.request(path, { method, json: method === 'GET' || method === 'DELETE' ? undefined : { name: 'x' } });
      assert.equal(res.status, 401, `${method} ${path}`);
      const body = await res.json();
      assert.equal(body.ok, false);
      assert.equal(typeof body.error, 'string');
    }
  });

  test('creating a key needs an active plan', async () => {
    const { c: owner } = await account();
    const res = await owner.request('/api/account/api-keys', { method: 'POST', json: { name: 'Production server' } });
    assert.equal(res.status, 402);
    assert.equal((await res.json()).ok, false);
    assert.deepEqual(await keysOf(owner), []);
  });

  test('with a plan: created once with its secret, listed without it, stored hashed', async () => {
    const { c: owner, email } = await account({ plan: true });
    const res = await owner.request('/api/account/api-keys', { method: 'POST', json: { name: 'Production server', dailyLimit: 5 } });
    assert.equal(res.status, 201);
    const { ok, key } = await res.json();
    assert.equal(ok, true);
    assert.match(key.token, /^cvx_[A-Za-z0-9_-]{43}$/);
    assert.equal(key.prefix, key.token.slice(0, 12));
    assert.equal(key.status, 'active');
    assert.equal(key.dailyLimit, 5);
    assert.equal(key.lastUsedAt, null);
    const listed = await keysOf(owner);
    assert.equal(listed.length, 1);
    assert.equal(listed[0].token, undefined);
    assert.equal(listed[0].name, 'Production server');
    const rows = keyRowsOf(email);
    assert.equal(rows.length, 1);
    assert.notEqual(rows[0].secret_hash, key.token);
    assert.ok(!JSON.stringify(rows).includes(key.token));
  });

  test('bad bodies, unknown ids and other accounts change nothing', async () => {
    const { c: owner } = await account({ plan: true });
    const { c: other } = await account();
    const key = await createKey(owner, { name: 'Production server', dailyLimit: 5 });
    const before = JSON.stringify(svc.sql('SELECT * FROM api_keys ORDER BY id'));
    const cases = [
      { c: owner, method: 'POST', path: '/api/account/api-keys', json: { name: '   ' }, status: 400 },
      { c: owner, method: 'POST', path: '/api/account/api-keys', json: { name: 'x'.repeat(81) }, status: 400 },
      { c: owner, method: 'POST', path: '/api/account/api-keys', json: { name: 'ok', dailyLimit: 1.5 }, status: 400 },
      { c: owner, method: 'POST', path: '/api/account/api-keys', json: { name: 'ok', dailyLimit: '5' }, status: 400 },
      { c: owner, method: 'POST', path: '/api/account/api-keys', body: '{"name":', status: 400 },
      { c: owner, method: 'PATCH', path: `/api/account/api-keys/${key.id}`, json: { name: 7 }, status: 400 },
      { c: owner, method: 'PATCH', path: '/api/account/api-keys/key_unknown', json: { name: 'x' }, status: 404 },
      { c: owner, method: 'PATCH', path: `/api/account/api-keys/${encodeURIComponent("x' OR '1'='1")}`, json: { name: 'x' }, status: 404 },
      { c: owner, method: 'DELETE', path: '/api/account/api-keys/%ff%fe', status: 404 },
      { c: other, method: 'PATCH', path: `/api/account/api-keys/${key.id}`, json: { name: 'stolen' }, status: 404 },
      { c: other, method: 'DELETE', path: `/api/account/api-keys/${key.id}`, status: 404 },
    ];
    for (const k of cases) {
      const res = await k.c.request(k.path, { method: k.method, json: k.json, body: k.body, headers: k.body ? { 'content-type': 'application/json' } : {} });
      assert.equal(res.status, k.status, `${k.method} ${k.path} ${JSON.stringify(k.json ?? k.body)}`);
      assert.equal((await res.json()).ok, false);
    }
    assert.equal(JSON.stringify(svc.sql('SELECT * FROM api_keys ORDER BY id')), before);
  });

  test('modify renames and re-caps; leaving the cap out removes it', async () => {
    const { c: owner } = await account({ plan: true });
    const key = await createKey(owner, { name: 'Production server', dailyLimit: 5 });
    let res = await owner.request(`/api/account/api-keys/${encodeURIComponent(key.id)}`, { method: 'PATCH', json: { name: 'Renamed', dailyLimit: 9 } });
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { ok: true });
    let [now] = await keysOf(owner);
    assert.equal(now.name, 'Renamed');
    assert.equal(now.dailyLimit, 9);
    res = await owner.request(`/api/account/api-keys/${key.id}`, { method: 'PATCH', json: { name: 'Renamed' } });
    [now] = await keysOf(owner);
    assert.equal(now.dailyLimit, 0);
  });
});

describe('public API with the openai client', () => {
  test('lists the four models', async () => {
    const token = await planKey();
    const list = await openai(token).models.list();
    assert.deepEqual(list.data.map((m) => m.id), ['ruva-v5', 'ruva-v4.7-code', 'ruva-v4.6', 'ruva-v4.5']);
  });

  test('a completion without streaming, with the guide\'s parameters', async () => {
    const { c: owner } = await account({ plan: true });
    const { token } = await createKey(owner, { name: 'sdk' });
    const r = await openai(token).chat.completions.create({
      model: 'ruva-v5',
      stream: false,
      temperature: 1,
      top_p: 1,
      max_completion_tokens: 512,
      presence_penalty: 0,
      frequency_penalty: 0,
      stop: ['END'],
      n: 1,
      user: 'customer-42',
      messages: [{ role: 'user', content: 'Say hello' }],
    });
    assert.equal(r.object, 'chat.completion');
    assert.equal(r.model, 'ruva-v5');
    assert.equal(r.choices.length, 1);
    assert.equal(r.choices[0].message.role, 'assistant');
    assert.match(r.choices[0].message.content, /You asked: "Say hello"/);
    assert.equal(r.choices[0].finish_reason, 'stop');
    assert.equal(r.usage.total_tokens, r.usage.prompt_tokens + r.usage.completion_tokens);
    const [k] = (await keysOf(owner)).filter((x) => x.name === 'sdk');
    assert.ok(k.lastUsedAt, 'last use is recorded');
  });

  test('a streamed completion with two choices, a stop string and usage', async () => {
    const token = await planKey();
    const stream = await openai(token).chat.completions.create({
      model: 'ruva-v4.6',
      stream: true,
      n: 2,
      stop: 'Agent',
      stream_options: { include_usage: true },
      messages: [{ role: 'system', content: 'be brief' }, { role: 'user', content: 'Stream please' }],
    });
    const text = ['', ''];
    const finish = [];
    let usage;
    for await (const chunk of stream) {
      for (const c of chunk.choices) {
        text[c.index] += c.delta?.content ?? '';
        if (c.finish_reason) finish[c.index] = c.finish_reason;
      }
      if (chunk.usage) usage = chunk.usage;
    }
    assert.equal(text[0], 'Test model answer from V4.6 in ');
    assert.equal(text[1], text[0]);
    assert.deepEqual(finish, ['stop', 'stop']);
    assert.ok(usage.completion_tokens > 0);
  });

  test('max_tokens cuts the answer with finish_reason length', async () => {
    const token = await planKey();
    const r = await openai(token).chat.completions.create({ model: 'ruva-v5', max_tokens: 3, messages: [{ role: 'user', content: 'x' }] });
    assert.equal(r.choices[0].finish_reason, 'length');
    assert.equal(r.choices[0].message.content, 'Test model answer ');
  });

  test('parameter errors are 400 in the error shape, and take no allowance', async () => {
    const token = await planKey();
    const used = () => svc.sql("SELECT COALESCE(SUM(used), 0) AS n FROM daily_usage WHERE scope = 'api_key'")[0].n;
    const before = used();
    const cases = [
      [{ temperature: 0.2 }, 'temperature'],
      [{ top_p: 0.5 }, 'top_p'],
      [{ stop: ['a', 'b', 'c', 'd', 'e'] }, 'stop'],
      [{ n: 0 }, 'n'],
      [{ model: 'gpt-4o' }, 'model'],
      [{ messages: [] }, 'messages'],
      [{ max_tokens: -1 }, 'max_tokens'],
      [{ presence_penalty: 'high' }, 'presence_penalty'],
    ];
    for (const [over, param] of cases) {
      await assert.rejects(
        openai(token).chat.completions.create({ model: 'ruva-v5', messages: [{ role: 'user', content: 'x' }], ...over }),
        (err) => err.status === 400 && err.param === param && err.type === 'invalid_request_error',
        param,
      );
    }
    assert.equal(used(), before);
  });

  test('penalties outside -2..2 are clamped, not refused', async () => {
    const token = await planKey();
    const r = await openai(token).chat.completions.create({ model: 'ruva-v5', presence_penalty: 9, frequency_penalty: -9, messages: [{ role: 'user', content: 'x' }] });
    assert.equal(r.choices.length, 1);
  });

  test('the key\'s daily cap ends in 429', async () => {
    const token = await planKey({ name: 'capped', dailyLimit: 2 });
    await openai(token).chat.completions.create({ model: 'ruva-v5', messages: [{ role: 'user', content: 'first' }] });
    await openai(token).chat.completions.create({ model: 'ruva-v5', messages: [{ role: 'user', content: 'last' }] });
    await assert.rejects(
      openai(token).chat.completions.create({ model: 'ruva-v5', messages: [{ role: 'user', content: 'over' }] }),
      (err) => err.status === 429,
    );
  });

  test('missing, wrong and revoked keys are 401; an account without a plan is 402', async () => {
    const { c: owner } = await account({ plan: true });
    await assert.rejects(openai('cvx_wrong').models.list(), (err) => err.status === 401 && err.code === 'invalid_api_key');
    const noAuth = await fetch(`${svc.origin}/api/v1/models`);
    assert.equal(noAuth.status, 401);
    assert.equal((await noAuth.json()).error.code, 'invalid_api_key');

    const res = await owner.request('/api/account/api-keys', { method: 'POST', json: { name: 'doomed' } });
    const doomed = (await res.json()).key;
    const del = await owner.request(`/api/account/api-keys/${doomed.id}`, { method: 'DELETE' });
    assert.equal(del.status, 200);
    await assert.rejects(openai(doomed.token).models.list(), (err) => err.status === 401);
    assert.ok(!(await keysOf(owner)).some((k) => k.id === doomed.id));

    // A key whose account no longer has a plan.
    const { c: other, email } = await account({ plan: true });
    const made = await createKey(other, { name: 'o' });
    svc.sql(`UPDATE subscriptions SET status = 'canceled' WHERE user_id = (SELECT id FROM users WHERE email = '${email}')`);
    await assert.rejects(
      openai(made.token).chat.completions.create({ model: 'ruva-v5', messages: [{ role: 'user', content: 'x' }] }),
      (err) => err.status === 402,
    );
  });
});
