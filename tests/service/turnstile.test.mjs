// Human verification of anonymous chat requests against the Turnstile
// stand-in: a token is required, checked server-side once, and a check that
// cannot be made is told apart from one that failed. Signed-in accounts are
// never asked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startTurnstileStandin } from '../../tools/standins/turnstile.mjs';
import { chatBody, packetsOf, startService } from './support/service.mjs';

let svc, turnstile;
before(async () => {
  turnstile = await startTurnstileStandin();
  svc = await startService({
    env: {
      CORVIX_TURNSTILE_SITE_KEY: turnstile.siteKey,
      CORVIX_TURNSTILE_SECRET: turnstile.secret,
      CORVIX_TURNSTILE_VERIFY_URL: turnstile.verifyUrl,
      CORVIX_GUEST_DAILY_MESSAGES: '50',
      CORVIX_GUEST_PER_MINUTE: '1000',
    },
  });
});
after(async () => {
  await svc.close();
  await turnstile.close();
});

const chat = (token) =>
  fetch(`${svc.origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(chatBody({ turnstileToken: token })) });
const used = () => svc.sql("SELECT COALESCE(SUM(used), 0) AS n FROM daily_usage WHERE scope = 'guest'")[0].n;

describe('turnstile', () => {
  test('runtime tells the client to verify, with the site key', async () => {
    const r = await (await fetch(`${svc.origin}/api/runtime`)).json();
    assert.deepEqual(r.turnstile, { enabled: true, siteKey: turnstile.siteKey });
  });

  const refused = [
    { token: '', status: 403, flag: 'turnstileRequired' },
    { token: 'fail-1', status: 403, flag: 'turnstileRequired' },
    { token: 'wrong-action-1', status: 403, flag: 'turnstileRequired' },
    { token: 'down', status: 503, flag: 'guestCreditReleased' },
  ];
  for (const r of refused) {
    test(`token "${r.token}" is refused with ${r.status} and ${r.flag}`, async () => {
      const before = used();
      const res = await chat(r.token);
      assert.equal(res.status, r.status);
      const body = await res.json();
      assert.equal(body[r.flag], true);
      assert.equal(used(), before);
    });
  }

  test('a good token passes once, with the caller\'s address; its replay fails', async () => {
    const ok = await chat('pass-abc');
    assert.equal(ok.status, 200);
    assert.equal(packetsOf(await ok.text())[0].event, 'meta');
    const call = turnstile.calls.find((c) => c.token === 'pass-abc');
    assert.equal(call.remoteip, '127.0.0.1');
    const replay = await chat('pass-abc');
    assert.equal(replay.status, 403);
    assert.equal((await replay.json()).turnstileRequired, true);
  });
});
