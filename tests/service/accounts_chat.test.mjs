// Chat for signed-in accounts: the free account allowance, then a plan's
// credits per mode with their quota headers, the plan record of the session
// answer, and uses given back for answers without text.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { chatBody, client, googleEnv, packetsOf, signIn, startService } from './support/service.mjs';

let svc, google;
before(async () => {
  google = await startGoogleStandin();
  svc = await startService({
    env: { ...googleEnv(google), CORVIX_DEV_STANDINS: '1', CORVIX_ACCOUNT_DAILY_MESSAGES: '2', CORVIX_SIGNIN_PER_MINUTE: '1000' },
  });
});
after(async () => {
  await svc.close();
  await google.close();
});

// Every test signs in an account of its own, so none depends on what another used.
let accounts = 0;

/** A fresh signed-in account, with the plan given when named; its chat and billing calls. */
async function account(planId) {
  accounts += 1;
  const email = `chat-${accounts}@example.com`;
  const c = client(svc.origin);
  await signIn(c, google, { sub: `chat-${accounts}`, email, name: 'Chat' });
  if (planId) {
    const res = await fetch(`${svc.origin}/dev/plans`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email, planId, billing: 'annual' }),
    });
    assert.equal(res.status, 201);
  }
  return {
    email,
    async chat(over) {
      const res = await c.request('/api/chat', { method: 'POST', json: chatBody(over) });
      const text = await res.text();
      return { res, text, packets: res.ok ? packetsOf(text) : [] };
    },
    billing: async () => (await (await c.request('/api/auth/session')).json()).billing,
    /** Sets the account's used plan allowance of one kind ("code_used", "swarm_used"). */
    use(column, used) {
      svc.sql(`UPDATE plan_usage SET ${column} = ${Number(used)} WHERE subscription_id IN
        (SELECT s.id FROM subscriptions s JOIN users u ON u.id = s.user_id WHERE u.email = '${email}')`);
    },
  };
}

const FULL = { agentCredits: 60, swarmUses: 25, ruvaCodeCredits: 40, databaseCalls: 2000 };

describe('account allowance', () => {
  test('counts down in X-Corvix-Account-Remaining, then asks for a plan', async () => {
    const a = await account();
    const first = await a.chat();
    assert.equal(first.res.status, 200);
    assert.equal(first.res.headers.get('x-corvix-account-remaining'), '1');
    assert.equal(first.res.headers.get('x-corvix-guest-remaining'), null);
    const second = await a.chat();
    assert.equal(second.res.headers.get('x-corvix-account-remaining'), '0');
    const third = await a.chat();
    assert.equal(third.res.status, 402);
    const body = JSON.parse(third.text);
    assert.equal(body.paymentRequired, true);
    assert.equal(body.trialExhausted, true);
    assert.equal(body.pricingPath, '/pricing/');
  });
});

describe('plan credits', () => {
  test('the session answer carries the active plan with its period and full allowance', async () => {
    const b = await (await account('tavin')).billing();
    assert.equal(b.active, true);
    assert.equal(b.planId, 'tavin');
    assert.equal(b.planName, 'Tavin');
    assert.ok(Date.parse(b.currentPeriodEnd) > Date.now() + 360 * 86400e3);
    assert.deepEqual(b.remaining, FULL);
  });

  // What one request of each mode draws from a full allowance: Swarm takes an
  // Agent credit as well as a Swarm use.
  const modes = [
    { mode: 'agent', agent: '59', code: '40', remaining: { agentCredits: 59, swarmUses: 25, ruvaCodeCredits: 40 } },
    { mode: 'code', agent: '60', code: '39', remaining: { agentCredits: 60, swarmUses: 25, ruvaCodeCredits: 39 } },
    { mode: 'swarm', agent: '59', code: '40', remaining: { agentCredits: 59, swarmUses: 24, ruvaCodeCredits: 40 } },
  ];
  for (const m of modes) {
    test(`mode ${m.mode} draws its own credits`, async () => {
      const a = await account('tavin');
      const r = await a.chat({ mode: m.mode });
      assert.equal(r.res.status, 200);
      assert.equal(r.res.headers.get('x-corvix-plan'), 'tavin');
      assert.equal(r.res.headers.get('x-corvix-agent-remaining'), m.agent);
      assert.equal(r.res.headers.get('x-corvix-code-remaining'), m.code);
      assert.equal(r.res.headers.get('x-corvix-account-remaining'), null);
      const { remaining } = await a.billing();
      for (const [k, v] of Object.entries(m.remaining)) assert.equal(remaining[k], v, k);
    });
  }

  test('an answer with no text gives its credit back; a failure after text keeps it', async () => {
    const a = await account('tavin');
    const empty = await a.chat({ messages: [{ role: 'user', content: '[[empty]]' }] });
    assert.equal(empty.res.status, 200);
    assert.deepEqual(empty.packets.map((p) => p.event), ['meta']);
    assert.equal((await a.billing()).remaining.agentCredits, FULL.agentCredits);
    const whole = await a.chat({ stream: false, messages: [{ role: 'user', content: '[[empty]]' }] });
    assert.equal(whole.res.status, 200);
    assert.equal(JSON.parse(whole.text).content, '');
    assert.equal((await a.billing()).remaining.agentCredits, FULL.agentCredits, 'a whole answer without text is free too');
    const failed = await a.chat({ messages: [{ role: 'user', content: 'go [[error]]' }] });
    assert.equal(failed.packets.at(-1).event, 'error');
    assert.equal(failed.packets.at(-1).data.message, 'The test model failed on purpose.');
    assert.equal((await a.billing()).remaining.agentCredits, FULL.agentCredits - 1);
  });

  test('credits used up: 402 asking for a plan, and nothing more is taken', async () => {
    const a = await account('tavin');
    // The plan's usage row exists once a request has drawn from it.
    assert.equal((await a.chat()).res.status, 200);
    a.use('code_used', FULL.ruvaCodeCredits);
    const r = await a.chat({ mode: 'code' });
    assert.equal(r.res.status, 402);
    assert.equal(JSON.parse(r.text).paymentRequired, true);
    assert.equal((await a.billing()).remaining.ruvaCodeCredits, 0);
    a.use('swarm_used', FULL.swarmUses);
    const agentBefore = (await a.billing()).remaining.agentCredits;
    const s = await a.chat({ mode: 'swarm' });
    assert.equal(s.res.status, 402);
    assert.equal((await a.billing()).remaining.agentCredits, agentBefore, 'the Agent credit taken first is given back');
  });
});
