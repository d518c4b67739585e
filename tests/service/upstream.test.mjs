// The OpenAI-compatible upstream behind /api/chat and the public API: model
// names mapped, tokens proxied as they arrive, upstream failures answered
// with an error status and the allowance given back, and a client that goes
// away freeing the upstream request at once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../support/wait.mjs';
import { startOpenAIUpstream } from '../../tools/standins/openai-upstream.mjs';
import { chatBody, packetsOf, startService } from './support/service.mjs';

let svc, upstream;
before(async () => {
  upstream = await startOpenAIUpstream({ interval: 5 });
  svc = await startService({
    env: {
      CORVIX_UPSTREAM_BASE_URL: upstream.baseUrl,
      CORVIX_UPSTREAM_API_KEY: upstream.apiKey,
      CORVIX_UPSTREAM_MODELS: 'ruva-v5=upstream-large, ruva-v4.6=upstream-small',
      CORVIX_GUEST_DAILY_MESSAGES: '100',
      CORVIX_GUEST_PER_MINUTE: '1000',
    },
  });
});
after(async () => {
  await svc.close();
  await upstream.close();
});

const post = (body, signal) =>
  fetch(`${svc.origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body), signal });
const guestUsed = () => svc.sql("SELECT COALESCE(SUM(used), 0) AS n FROM daily_usage WHERE scope = 'guest'")[0].n;
const stats = async () => (await fetch(`${upstream.url}/__stats`)).json();

describe('proxy path', () => {
  test('runtime reports a configured model service, not test mode', async () => {
    const r = await (await fetch(`${svc.origin}/api/runtime`)).json();
    assert.equal(r.configured, true);
    assert.equal(r.aiConfigured, true);
    assert.equal(r.testMode, false);
  });

  test('streams the upstream answer under our model id, with mode and attachments passed on', async () => {
    const res = await post(chatBody({
      model: 'ruva-v4.6',
      mode: 'code',
      messages: [{ role: 'user', content: 'hello upstream' }],
      attachments: [{ name: 'a.txt', kind: 'text', size: 3, type: 'text/plain', text: 'abc' }],
    }));
    assert.equal(res.status, 200);
    const packets = packetsOf(await res.text());
    assert.deepEqual(packets[0].data, { model: 'ruva-v4.6', mode: 'code' });
    const answer = packets.filter((p) => p.event === 'token').map((p) => p.data).join('');
    assert.equal(answer, 'Upstream says: hello upstream Attached file a.txt:\nabc');
    const s = await stats();
    assert.equal(s.models.at(-1), 'upstream-small');
    assert.equal(s.lastBody.stream, true);
    assert.match(s.lastBody.messages[0].content, /Mode: Code\./);
  });

  const failures = [
    { marker: '[[status-500]]', status: 503 },
    { marker: '[[status-429]]', status: 503 },
    { marker: '[[status-400]]', status: 502 },
  ];
  for (const f of failures) {
    test(`an upstream ${f.marker} answers ${f.status} with guestCreditReleased, and the allowance is given back`, async () => {
      const before = guestUsed();
      const res = await post(chatBody({ messages: [{ role: 'user', content: f.marker }] }));
      assert.equal(res.status, f.status);
      const body = await res.json();
      assert.equal(body.guestCreditReleased, true);
      assert.equal(typeof body.error, 'string');
      assert.equal(guestUsed(), before);
    });
  }

  test('an upstream that drops mid-answer ends the stream with an error packet', async () => {
    const res = await post(chatBody({ messages: [{ role: 'user', content: 'one two three four five [[break]]' }] }));
    const packets = packetsOf(await res.text());
    assert.equal(packets.at(-1).event, 'error');
    assert.ok(packets.at(-1).data.message);
    assert.ok(packets.some((p) => p.event === 'token'));
  });
});

describe('cancellation', () => {
  test('a client that disconnects mid-stream frees the upstream request', async () => {
    const base = await stats();
    const controller = new AbortController();
    const res = await post(chatBody({ messages: [{ role: 'user', content: '[[long]]' }] }), controller.signal);
    const reader = res.body.getReader();
    await reader.read();
    await reader.read();
    await waitFor('the upstream stream to open', async () => (await stats()).open === base.open + 1);
    controller.abort();
    await waitFor('the upstream stream to be closed by the service', async () => {
      const s = await stats();
      return s.open === base.open && s.closedEarly === base.closedEarly + 1;
    });
    // The service is still fine.
    assert.equal((await fetch(`${svc.origin}/api/runtime`)).status, 200);
  });
});
