// Chat for signed-in accounts: the free account allowance, then a plan's
// credits per mode with their quota headers, the plan record of the session
// answer, and uses given back for answers without text.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { chatBody, client, googleEnv, parsePackets, signIn, startService } from './support/service.mjs';

let svc, google, c;
before(async () => {
  google = await startGoogleStandin();
  svc = await startService({ env: { ...googleEnv(google), CORVIX_DEV_STANDINS: '1', CORVIX_ACCOUNT_DAILY_MESSAGES: '2' } });
  c = client(svc.url);
  await signIn(c, google, { sub: 'p-1', email: 'plan@example.com', name: 'Plan' });
});
after(async () => {
  await svc.stop();
  await google.close();
});

const chat = async (over) => {
  const res = await c.request('/api/chat', { method: 'POST', json: chatBody(over) });
  const text = await res.text();
  return { res, text, packets: res.ok ? parsePackets(text) : [] };
};
const billing = async () => (await (await c.request('/api/auth/session')).json()).billing;

describe('account allowance', () => {
  test('counts down in X-Corvix-Account-Remaining, then asks for a plan', async () => {
    const first = await chat();
    assert.equal(first.res.status, 200);
    assert.equal(first.res.headers.get('x-corvix-account-remaining'), '1');
    assert.equal(first.res.headers.get('x-corvix-guest-remaining'), null);
    const second = await chat();
    assert.equal(second.res.headers.get('x-corvix-account-remaining'), '0');
    const third = await chat();
    assert.equal(third.res.status, 402);
    const body = JSON.parse(third.text);
    assert.equal(body.paymentRequired, true);
    assert.equal(body.trialExhausted, true);
    assert.equal(body.pricingPath, '/pricing/');
  });
});

describe('plan credits', () => {
  before(async () => {
    const res = await fetch(`${svc.url}/dev/plans`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'plan@example.com', planId: 'tavin', billing: 'annual' }),
    });
    assert.equal(res.status, 201);
  });

  test('the session answer carries the active plan with its period and full allowance', async () => {
    const b = await billing();
    assert.equal(b.active, true);
    assert.equal(b.planId, 'tavin');
    assert.equal(b.planName, 'Tavin');
    assert.ok(Date.parse(b.currentPeriodEnd) > Date.now() + 360 * 86400e3);
    assert.deepEqual(b.remaining, { agentCredits: 60, swarmUses: 25, ruvaCodeCredits: 40, databaseCalls: 2000 });
  });

  const modes = [
    { mode: 'agent', agent: '59', code: '40', remaining: { agentCredits: 59, swarmUses: 25, ruvaCodeCredits: 40 } },
    { mode: 'code', agent: '59', code: '39', remaining: { agentCredits: 59, swarmUses: 25, ruvaCodeCredits: 39 } },
    { mode: 'swarm', agent: '58', code: '39', remaining: { agentCredits: 58, swarmUses: 24, ruvaCodeCredits: 39 } },
  ];
  for (const m of modes) {
    test(`mode ${m.mode} draws its own credits`, async () => {
      const r = await chat({ mode: m.mode });
      assert.equal(r.res.status, 200);
      assert.equal(r.res.headers.get('x-corvix-plan'), 'tavin');
      assert.equal(r.res.headers.get('x-corvix-agent-remaining'), m.agent);
      assert.equal(r.res.headers.get('x-corvix-code-remaining'), m.code);
      assert.equal(r.res.headers.get('x-corvix-account-remaining'), null);
      const { remaining } = await billing();
      for (const [k, v] of Object.entries(m.remaining)) assert.equal(remaining[k], v, k);
    });
  }

  test('an answer with no text gives its credit back; a failure after text keeps it', async () => {
    const empty = await chat({ messages: [{ role: 'user', content: '[[empty]]' }] });
    assert.equal(empty.res.status, 200);
    assert.deepEqual(empty.packets.map((p) => p.event), ['meta']);
    assert.equal((await billing()).remaining.agentCredits, 58);
    const whole = await chat({ stream: false, messages: [{ role: 'user', content: '[[empty]]' }] });
    assert.equal(whole.res.status, 200);
    assert.equal(JSON.parse(whole.text).content, '');
    assert.equal((await billing()).remaining.agentCredits, 58, 'a whole answer without text is free too');
    const failed = await chat({ messages: [{ role: 'user', content: 'go [[error]]' }] });
    assert.equal(failed.packets.at(-1).event, 'error');
    assert.equal(JSON.parse(failed.packets.at(-1).data).message, 'The test model failed on purpose.');
    assert.equal((await billing()).remaining.agentCredits, 57);
  });

  test('credits used up: 402 asking for a plan, and nothing more is taken', async () => {
    svc.sql("UPDATE plan_usage SET code_used = 40");
    const r = await chat({ mode: 'code' });
    assert.equal(r.res.status, 402);
    assert.equal(JSON.parse(r.text).paymentRequired, true);
    assert.equal((await billing()).remaining.ruvaCodeCredits, 0);
    svc.sql("UPDATE plan_usage SET swarm_used = 25");
    const agentBefore = (await billing()).remaining.agentCredits;
    const s = await chat({ mode: 'swarm' });
    assert.equal(s.res.status, 402);
    assert.equal((await billing()).remaining.agentCredits, agentBefore, 'the Agent credit taken first is given back');
  });
});
