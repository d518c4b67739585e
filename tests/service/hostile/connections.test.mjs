// Attacks on the service's connections and request bodies, over loopback the
// way an outside client would make them: bodies left one byte short of done,
// bodies that stall or trickle, heads that frame their body ambiguously, a
// client that names its own network to a trusted proxy, and more model
// streams than the process has descriptors for. Each is answered with a
// clear status, or the connection is ended, and the service keeps serving
// everyone else within its memory bound.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startOpenAIUpstream } from '../../../tools/standins/openai-upstream.mjs';
import { chatBody, startService } from '../support/service.mjs';
import { answers, memory, rawStatus } from './probe.mjs';
import { heldBodies, stalledBodies, trickledBody } from './bodies.mjs';

const MiB = 1024;  // memory() counts KiB
// The most resident memory the service may grow by, above its idle size,
// whatever unauthenticated clients send.
const GROWTH_BOUND_MIB = 256;

describe('request bodies left one byte short', () => {
  let svc;
  before(async () => {
    svc = await startService({ env: { CORVIX_GUEST_PER_MINUTE: '1000000' } });
  });
  after(() => svc?.close());

  test('hold no more memory than the body budget, and a key is asked for before a body is read', async () => {
    const idle = memory(svc.child.pid).rss;
    const cases = [
      { what: 'guest chats of 10 MiB − 1', path: '/api/chat', length: 10 * 1024 * 1024, count: 100, statuses: [503] },
      { what: 'completions of 4 MiB − 1 without a key', path: '/api/v1/chat/completions', length: 4 * 1024 * 1024, count: 100, statuses: [401] },
    ];
    const open = [];
    try {
      for (const c of cases) {
        const held = await heldBodies(svc.origin, c.path, c.length, c.count);
        open.push(...held);
        const answered = held.filter((h) => h.status !== null);
        for (const h of answered) assert.ok(c.statuses.includes(h.status), `${c.what}: answered ${h.status}`);
        const { rss, peak } = memory(svc.child.pid);
        const grown = Math.max(rss, peak) - idle;
        console.log(`${c.what}: ${answered.length} of ${c.count} refused; resident ${Math.round(rss / MiB)} MiB, ` +
          `peak ${Math.round(peak / MiB)} MiB, idle ${Math.round(idle / MiB)} MiB`);
        assert.ok(grown < GROWTH_BOUND_MIB * MiB, `${c.what}: grew by ${Math.round(grown / MiB)} MiB`);
        if (c.statuses.includes(401)) assert.equal(answered.length, c.count, 'every keyless completion refused at once');
      }
      assert.ok(await answers(svc.origin), 'others are still answered');
    } finally {
      for (const h of open) h.socket.destroy();
    }
    // Once the clients leave, what they held is given back: a body that fits
    // the budget is read again (after the Retry-After of any refusal) and
    // judged on its merits (a message this long is a 400, not a 503).
    const body = JSON.stringify(chatBody({ messages: [{ role: 'user', content: 'x'.repeat(3 * 1024 * 1024) }] }));
    let status;
    for (let attempt = 0; attempt < 3 && (status === undefined || status === 503); attempt++) {
      if (attempt) await new Promise((resolve) => setTimeout(resolve, 2000));
      const res = await fetch(`${svc.origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body });
      status = res.status;
      await res.arrayBuffer();
    }
    assert.equal(status, 400);
  });
});

describe('stalled and trickled bodies', () => {
  let svc;
  before(async () => {
    svc = await startService({
      env: { CORVIX_MAX_CONNECTIONS: '100', CORVIX_MAX_CONNECTIONS_PER_NETWORK: '60', CORVIX_BODY_TIMEOUT: '3', CORVIX_BODY_MIN_RATE: '4096' },
    });
  });
  after(() => svc?.close());

  test('a crowd that sent a head and one body byte locks no other client out', async () => {
    const crowd = [
      ...(await stalledBodies(svc.origin, 60, { localAddress: '127.0.0.1' })),
      ...(await stalledBodies(svc.origin, 60, { localAddress: '127.0.0.2' })),
    ];
    try {
      assert.ok(await answers(svc.origin, { localAddress: '127.0.0.3', timeout: 2000 }), 'another address gets in');
      assert.ok(await answers(svc.origin, { localAddress: '127.0.0.2', timeout: 2000 }), 'so does the crowd\'s own, in place of its longest stalled body');
    } finally {
      for (const s of crowd) s.destroy();
    }
  });

  test('a body stalled past its time, or slower than the least rate, is cut off', async () => {
    const [stalled] = await stalledBodies(svc.origin, 1);
    const started = Date.now();
    const trickled = trickledBody(svc.origin, { bytesPerTick: 8, tickMs: 100, length: 100000 });
    const [stalledMs, trickledMs] = await Promise.all([
      new Promise((resolve) => stalled.once('close', () => resolve(Date.now() - started))),
      trickled.then(() => Date.now() - started),
    ]);
    // 3 s of grace; the trickle's 80 bytes a second earn it next to nothing.
    assert.ok(stalledMs < 6000, `a stalled body was cut after ${stalledMs} ms`);
    assert.ok(trickledMs < 6000, `a trickled body was cut after ${trickledMs} ms`);
  });
});

describe('request heads', () => {
  let svc;
  before(async () => {
    svc = await startService();
  });
  after(() => svc?.close());

  test('ambiguous body framing and a missing or doubled Host are refused', async () => {
    const cases = [
      { what: 'chunked, identity', head: 'Host: x\r\nTransfer-Encoding: chunked, identity\r\n', status: 400 },
      { what: 'xchunked', head: 'Host: x\r\nTransfer-Encoding: xchunked\r\n', status: 400 },
      { what: 'a coding before chunked', head: 'Host: x\r\nTransfer-Encoding: gzip, chunked\r\n', status: 501 },
      { what: 'no Host', head: '', status: 400 },
      { what: 'two Hosts', head: 'Host: x\r\nHost: y\r\n', status: 400 },
      { what: 'one Host', head: 'Host: x\r\n', status: 200 },
      { what: 'chunked', head: 'Host: x\r\nTransfer-Encoding: chunked\r\n', status: 200, body: '0\r\n\r\n' },
    ];
    for (const c of cases) {
      const status = await rawStatus(svc.origin, `GET /api/runtime HTTP/1.1\r\n${c.head}Connection: close\r\n\r\n${c.body ?? ''}`);
      assert.equal(status, c.status, c.what);
    }
    // What such a body would have smuggled is never read as a request of its own.
    const smuggled = await allResponses(svc.origin,
      'POST /api/analytics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\nGET /api/runtime HTTP/1.1\r\nHost: x\r\n\r\n');
    assert.deepEqual(smuggled, [400]);
  });
});

describe('a trusted proxy that appends its own X-Forwarded-For line', () => {
  let svc;
  before(async () => {
    svc = await startService({ env: { CORVIX_TRUSTED_PROXIES: '127.0.0.1', CORVIX_GUEST_DAILY_MESSAGES: '3', CORVIX_GUEST_PER_MINUTE: '1000' } });
  });
  after(() => svc?.close());

  test('names the client by its own line, not by the lines the client sent', async () => {
    const statuses = [];
    for (let i = 0; i < 6; i++) {
      const body = JSON.stringify(chatBody({ stream: false }));
      const raw = `POST /api/chat HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n` +
        `X-Forwarded-For: 198.51.100.${i + 1}\r\nX-Forwarded-For: 203.0.113.7\r\n` +
        `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`;
      statuses.push(await rawStatus(svc.origin, raw));
    }
    assert.deepEqual(statuses, [200, 200, 200, 402, 402, 402]);
    const counted = svc.sql("SELECT subject, used FROM daily_usage WHERE scope = 'guest'");
    assert.deepEqual(counted.map((r) => [r.subject, Number(r.used)]), [['203.0.113.7', 3]]);
  });
});

describe('more model streams than descriptors', () => {
  let svc, upstream;
  before(async () => {
    upstream = await startOpenAIUpstream({ interval: 40 });
    // 256 descriptors: 96 connections, and 48 model-server requests beside them.
    svc = await startService({
      prefix: ['prlimit', '--nofile=256:256', '--'],
      env: {
        CORVIX_UPSTREAM_BASE_URL: upstream.baseUrl, CORVIX_UPSTREAM_API_KEY: upstream.apiKey,
        CORVIX_UPSTREAM_MODELS: 'ruva-v5=upstream-large', CORVIX_UPSTREAM_MAX_IN_FLIGHT: '1000',
        CORVIX_GUEST_DAILY_MESSAGES: '100000', CORVIX_GUEST_PER_MINUTE: '100000',
      },
    });
  });
  after(async () => {
    await svc?.close();
    await upstream?.close();
  });

  test('are answered 503 with Retry-After, never with a failed accept or a 502', async () => {
    const count = 90;
    const body = JSON.stringify(chatBody({ messages: [{ role: 'user', content: '[[long-100]]' }] }));
    const results = await Promise.all(Array.from({ length: count }, async () => {
      const res = await fetch(`${svc.origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body })
        .catch((error) => ({ status: `failed: ${error.message}` }));
      const retryAfter = res.headers?.get('retry-after');
      if (res.arrayBuffer) await res.arrayBuffer();
      return { status: res.status, retryAfter };
    }));
    const tally = {};
    for (const r of results) tally[r.status] = (tally[r.status] ?? 0) + 1;
    assert.deepEqual(Object.keys(tally).sort(), ['200', '503'], JSON.stringify(tally));
    assert.ok(tally[200] >= 48, JSON.stringify(tally));
    assert.ok(results.filter((r) => r.status === 503).every((r) => Number(r.retryAfter) >= 1));
    assert.doesNotMatch(svc.output(), /Too many open files/);
    assert.ok(await answers(svc.origin));
  });
});

/** Sends `bytes` on one connection and answers the status of every response that comes before it closes. */
function allResponses(origin, bytes, timeout = 5000) {
  return new Promise((resolve) => {
    const socket = net.connect({ port: Number(new URL(origin).port), host: '127.0.0.1' });
    let received = '';
    const done = () => {
      clearTimeout(timer);
      socket.destroy();
      resolve([...received.matchAll(/HTTP\/1\.1 (\d{3})/g)].map((m) => Number(m[1])));
    };
    const timer = setTimeout(done, timeout);
    socket.on('connect', () => socket.write(bytes));
    socket.on('data', (d) => { received += d.toString('latin1'); });
    socket.on('error', done);
    socket.on('close', done);
  });
}
