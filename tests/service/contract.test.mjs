// Contract of the service's HTTP interface for anonymous visitors: runtime
// metadata, the session answer, the chat stream and its quota headers, the
// guest allowance, request checks shared by every endpoint, and the site.
// The chat stream is read by the workspace client's own reader, so these
// tests prove that the client reads what the service writes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { readEventStream } from '../../client/lib/sse.js';
import { chatBody, client, packetsOf, startService } from './support/service.mjs';

let svc;
before(async () => {
  svc = await startService({ env: { CORVIX_GUEST_DAILY_MESSAGES: '2', CORVIX_GUEST_PER_MINUTE: '1000' } });
});
after(async () => {
  const { code } = await svc.close();
  assert.equal(code, 0, 'the service exits cleanly on SIGTERM');
});

describe('runtime metadata', () => {
  test('answers every member the client reads, with the test model', async () => {
    const res = await fetch(`${svc.origin}/api/runtime`);
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^application\/json/);
    assert.equal(res.headers.get('cache-control'), 'no-store');
    const body = await res.json();
    assert.equal(body.testMode, true);
    assert.equal(body.configured, false);
    assert.equal(body.aiConfigured, false);
    assert.equal(body.defaultModel, 'ruva-v5');
    assert.deepEqual(body.models.map((m) => m.id), ['ruva-v5', 'ruva-v4.7-code', 'ruva-v4.6', 'ruva-v4.5']);
    assert.equal(typeof body.keySource, 'string');
    assert.deepEqual(body.auth, { googleConfigured: false });
    assert.deepEqual(body.turnstile, { enabled: false, siteKey: '' });
  });
});

describe('session answer', () => {
  test('an anonymous visitor is signed out, with and without scope=identity', async () => {
    const identity = await (await fetch(`${svc.origin}/api/auth/session?scope=identity`)).json();
    assert.deepEqual(identity, { authenticated: false, googleConfigured: false, user: null });
    const full = await (await fetch(`${svc.origin}/api/auth/session`)).json();
    assert.equal(full.authenticated, false);
    assert.deepEqual(full.billing, { active: false });
    assert.deepEqual(full.paymentClaim, { claimed: false, pending: false });
    assert.equal(full.grayTestAccount, false);
    assert.equal(full.grayTestCheckoutReady, false);
  });

  test('a forged session cookie is not a session, and is cleared', async () => {
    for (const cookie of ['corvix_session=abc.def', 'corvix_session=eyJ1Ijoi.AAAA', 'corvix_session=.', 'corvix_session=']) {
      const res = await fetch(`${svc.origin}/api/auth/session`, { headers: { cookie } });
      assert.equal(res.status, 200, cookie);
      assert.equal((await res.json()).authenticated, false, cookie);
    }
    const res = await fetch(`${svc.origin}/api/auth/session`, { headers: { cookie: 'corvix_session=abc.def' } });
    assert.match(res.headers.get('set-cookie') ?? '', /corvix_session=; Path=\/; Max-Age=0/);
  });
});

describe('chat stream', () => {
  test('streams meta then tokens, split by bare line feeds, with the guest quota header', async () => {
    const c = client(svc.origin);
    const res = await c.request('/api/chat', {
      method: 'POST',
      json: chatBody({
        mode: 'research',
        sources: { web: true, attachments: false, conversation: true },
        attachments: [
          { id: 'file-1', name: 'notes.txt', size: 12, type: 'text/plain', kind: 'text', parseStatus: 'parsed', text: 'line one\nline two' },
          { id: 'file-2', name: 'pic.png', size: 3, type: 'image/png', kind: 'image', parseStatus: 'parsed', dataUrl: 'data:image/png;base64,AAAA' },
        ],
      }),
    });
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/event-stream/);
    assert.equal(res.headers.get('x-corvix-guest-remaining'), '1');
    const text = await res.clone().text();
    assert.ok(!text.includes('\r'), 'no carriage returns');
    const packets = packetsOf(text);
    assert.equal(packets[0].event, 'meta');
    assert.ok(packets.every((p) => p.event === 'meta' || p.event === 'token'));
    // What the workspace takes from the stream, through the reader it uses.
    const read = { meta: [], tokens: [], errors: [] };
    await readEventStream(res, {
      onMeta: (meta) => read.meta.push(meta),
      onToken: (token) => read.tokens.push(token),
      onError: (error) => read.errors.push(error),
    });
    assert.deepEqual(read.meta, [{ model: 'ruva-v5', mode: 'research' }]);
    assert.deepEqual(read.errors, []);
    assert.ok(read.tokens.length > 10);
    const answer = read.tokens.join('');
    assert.match(answer, /Deep Research mode/);
    assert.match(answer, /Attachments received: 2 \(1 image, 1 text file, 0 other files\)/);
    assert.match(answer, /notes\.txt \(text, 12 bytes\): 2 lines, first line "line one"/);
  });

  test('when the guest allowance is used up the answer is 402 with the plan flags, and nothing streams', async (t) => {
    // Guests are counted per network, and every test here comes from loopback:
    // this one gets a service of its own with a one-message allowance.
    const own = await startService({ env: { CORVIX_GUEST_DAILY_MESSAGES: '1', CORVIX_GUEST_PER_MINUTE: '1000' } });
    t.after(() => own.close());
    const post = () => fetch(`${own.origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(chatBody()) });
    const last = await post();
    assert.equal(last.headers.get('x-corvix-guest-remaining'), '0');
    await last.text();
    const res = await post();
    assert.equal(res.status, 402);
    const body = await res.json();
    assert.equal(body.paymentRequired, true);
    assert.equal(body.trialExhausted, true);
    assert.equal(body.pricingPath, '/pricing/');
    assert.equal(typeof body.error, 'string');
    const [row] = own.sql("SELECT used FROM daily_usage WHERE scope = 'guest'");
    assert.equal(row.used, 1, 'a refused request takes nothing');
  });

  test('the limits come before the body: a guest out of messages or over its rate is told so even for a body that does not parse', async (t) => {
    const own = await startService({ env: { CORVIX_GUEST_DAILY_MESSAGES: '0', CORVIX_GUEST_PER_MINUTE: '2' } });
    t.after(() => own.close());
    const statuses = [];
    for (let i = 0; i < 3; i++) {
      const res = await fetch(`${own.origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"messages": [' });
      statuses.push(res.status);
      await res.text();
    }
    assert.deepEqual(statuses, [402, 402, 429]);
  });

  test('a client that half-closes after its request still reads the whole stream', async (t) => {
    const own = await startService();
    t.after(() => own.close());
    const body = JSON.stringify(chatBody({ messages: [{ role: 'user', content: 'Plan a small garden for a balcony.' }] }));
    const { port } = new URL(own.origin);
    const text = await new Promise((resolve, reject) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.end(`POST /api/chat HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n` +
          `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
      });
      let received = '';
      socket.setEncoding('utf8');
      socket.on('data', (d) => (received += d));
      socket.on('end', () => resolve(received));
      socket.on('error', reject);
    });
    assert.match(text, /^HTTP\/1\.1 200/);
    assert.ok(text.endsWith('\r\n0\r\n\r\n'), 'the chunked body ends properly');
    const tokens = text.split('event: token').length - 1;
    assert.ok(tokens > 3, `${tokens} tokens`);
  });
});

describe('request checks', () => {
  const cases = [
    { name: 'bad JSON', path: '/api/chat', body: '{"model":', status: 400 },
    { name: 'a JSON array body', path: '/api/chat', body: '[]', status: 400 },
    { name: 'messages of the wrong type', path: '/api/chat', body: JSON.stringify({ messages: 'hi' }), status: 400 },
    { name: 'a message role the client never sends', path: '/api/chat', body: JSON.stringify({ messages: [{ role: 'system', content: 'x' }] }), status: 400 },
    { name: 'a model id outside the catalog', path: '/api/chat', body: JSON.stringify(chatBody({ model: 'gpt-x' })), status: 400 },
    { name: 'no user message', path: '/api/chat', body: JSON.stringify(chatBody({ messages: [{ role: 'assistant', content: 'x' }] })), status: 400 },
    { name: 'attachments of the wrong type', path: '/api/chat', body: JSON.stringify(chatBody({ attachments: {} })), status: 400 },
    { name: 'a non-data image address', path: '/api/chat', body: JSON.stringify(chatBody({ attachments: [{ kind: 'image', dataUrl: 'https://x/y.png' }] })), status: 400 },
    { name: 'bad JSON to feedback', path: '/api/feedback', body: 'nope', status: 400 },
    { name: 'bad JSON to the desktop exchange', path: '/api/auth/desktop/exchange', body: '{', status: 400 },
  ];
  for (const c of cases) {
    test(`${c.name}: ${c.status} with an error text`, async () => {
      const res = await fetch(`${svc.origin}${c.path}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: c.body });
      assert.equal(res.status, c.status);
      assert.equal(typeof (await res.json()).error, 'string');
    });
  }

  test('a chat body past what a conversation needs is refused with 413 before it is read', async () => {
    const res = await fetch(`${svc.origin}/api/chat`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: 'x'.repeat(11 * 1024 * 1024),
    });
    assert.equal(res.status, 413);
  });

  test('a body over the route limit is refused with 413 before it is read', async () => {
    const big = 'x'.repeat(70 * 1024);
    const res = await fetch(`${svc.origin}/api/feedback`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: big });
    assert.equal(res.status, 413);
    assert.equal(typeof (await res.json()).error, 'string');
  });

  test('a chunked body that grows past the limit is refused with 413', async () => {
    const stream = new ReadableStream({
      start(controller) {
        for (let i = 0; i < 40; i++) controller.enqueue(new TextEncoder().encode('y'.repeat(4096)));
        controller.close();
      },
    });
    const res = await fetch(`${svc.origin}/api/analytics`, { method: 'POST', body: stream, duplex: 'half', headers: { 'content-type': 'application/json' } });
    assert.equal(res.status, 413);
  });

  test('state-changing calls from a foreign Origin get 403; own and web origin pass', async () => {
    const host = new URL(svc.origin).host;
    const cases = [
      { origin: 'https://evil.example', status: 403 },
      { origin: 'null', status: 403 },
      { origin: `http://${host}`, status: 400 },
      { origin: 'https://localhost:8443', status: 400 },
      { origin: undefined, status: 400 },
    ];
    for (const c of cases) {
      const headers = { 'content-type': 'application/json' };
      if (c.origin) headers.origin = c.origin;
      const res = await fetch(`${svc.origin}/api/auth/desktop/exchange`, { method: 'POST', headers, body: '{}' });
      assert.equal(res.status, c.status, String(c.origin));
    }
  });

  test('unknown paths under /api/ answer 404 JSON; a known path with another method 405', async () => {
    for (const p of ['/api/nope', '/api', '/api/auth/session/extra', '/api/account/api-keys/a/b']) {
      const res = await fetch(`${svc.origin}${p}`);
      assert.equal(res.status, 404, p);
      assert.equal((await res.json()).error, 'Not found.');
    }
    const res = await fetch(`${svc.origin}/api/runtime`, { method: 'DELETE' });
    assert.equal(res.status, 405);
    assert.equal(res.headers.get('allow'), 'GET');
  });

  test('a malformed request line gets 400 and the service carries on', async () => {
    const net = await import('node:net');
    const { port } = new URL(svc.origin);
    const answer = await new Promise((resolve) => {
      const s = net.connect(Number(port), '127.0.0.1', () => s.write('GET /\x01 bad\r\n\r\n'));
      let data = '';
      s.on('data', (d) => (data += d));
      s.on('close', () => resolve(data));
    });
    assert.match(answer, /^HTTP\/1\.1 400/);
    assert.equal((await fetch(`${svc.origin}/api/runtime`)).status, 200);
  });
});
