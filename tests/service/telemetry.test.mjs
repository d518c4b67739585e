// Analytics batches, single client events and feedback: stored, bounded,
// duplicates discarded by event id, the decoy field judged, senders limited
// per network, stored analytics within a daily byte budget per network and
// a retention period.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startService } from './support/service.mjs';

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc.close();
});

const post = (path, body, headers = {}) =>
  fetch(`${svc.origin}${path}`, { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: typeof body === 'string' ? body : JSON.stringify(body) });

const event = (over = {}) => ({
  id: randomUUID(),
  visitorId: randomUUID(),
  sessionId: randomUUID(),
  eventType: 'page',
  eventName: 'page_view',
  routePath: '/pricing/?utm_source=x',
  pageKey: 'pricing',
  sectionKey: null,
  elementKey: null,
  referrerHost: '',
  utmSource: 'x',
  utmMedium: '',
  utmCampaign: '',
  utmTerm: '',
  utmContent: '',
  deviceType: 'desktop',
  browserLanguage: 'en-US',
  metadata: { referrerType: 'direct', title: 'Pricing' },
  occurredAt: new Date().toISOString(),
  ...over,
});

describe('analytics batches', () => {
  test('stores each event once, however often the batch is sent', async () => {
    const batch = { events: [event(), event({ eventName: 'cta_click', eventType: 'click' })] };
    const first = await post('/api/analytics/events', batch);
    assert.equal(first.status, 200);
    assert.deepEqual(await first.json(), { ok: true, accepted: 2, duplicates: 0, rejected: 0 });
    const again = await post('/api/analytics/events', batch);
    assert.deepEqual(await again.json(), { ok: true, accepted: 0, duplicates: 2, rejected: 0 });
    const ids = batch.events.map((e) => `'${e.id}'`).join(', ');
    const rows = svc.sql(`SELECT id, event_name, route_path, metadata FROM analytics_events WHERE id IN (${ids}) ORDER BY event_name`);
    assert.equal(rows.length, 2);
    assert.equal(rows[1].route_path, '/pricing/?utm_source=x');
    assert.deepEqual(JSON.parse(rows[1].metadata), { referrerType: 'direct', title: 'Pricing' });
  });

  test('keeps good events of a batch with bad ones, and bounds every field', async () => {
    const long = 'x'.repeat(5000);
    const res = await post('/api/analytics/events', {
      events: [null, 7, { eventName: 'no id' }, { id: 'bad id!' }, event({ eventName: `Big ${long}`, routePath: long, metadata: { blob: long.repeat(3) } })],
    });
    assert.deepEqual(await res.json(), { ok: true, accepted: 1, duplicates: 0, rejected: 4 });
    const [row] = svc.sql("SELECT event_name, route_path, metadata FROM analytics_events WHERE event_name LIKE 'big%'");
    assert.equal(row.event_name.length, 64);
    assert.equal(row.route_path.length, 240);
    assert.deepEqual(JSON.parse(row.metadata), { truncated: true });
  });

  test('refuses batches that are not batches, or too big', async () => {
    const cases = [
      ['{', 400],
      [{ events: 'x' }, 400],
      [{}, 400],
      [{ events: Array.from({ length: 251 }, () => ({ id: randomUUID() })) }, 400],
      [{ events: [event({ metadata: { pad: 'y'.repeat(600 * 1024) } })] }, 413],
    ];
    const before = svc.sql('SELECT COUNT(*) AS n FROM analytics_events')[0].n;
    for (const [body, status] of cases) assert.equal((await post('/api/analytics/events', body)).status, status);
    assert.equal(svc.sql('SELECT COUNT(*) AS n FROM analytics_events')[0].n, before);
  });
});

describe('single client events', () => {
  test('stores the event with its filtered properties and only the referrer host', async () => {
    const res = await post('/api/analytics', { name: 'page_view', path: '/', referrer: 'https://search.example/q?secret=1', properties: { title: 'Workspace', n: 3, deep: { x: 1 } } });
    assert.equal(res.status, 202);
    const [row] = svc.sql("SELECT route_path, referrer_host, metadata, source FROM analytics_events WHERE source = 'client'");
    assert.equal(row.route_path, '/');
    assert.equal(row.referrer_host, 'search.example');
    assert.deepEqual(JSON.parse(row.metadata), { title: 'Workspace', n: 3 });
  });

  test('an event without a name is refused', async () => {
    assert.equal((await post('/api/analytics', { properties: {} })).status, 400);
  });
});

describe('feedback', () => {
  const body = (over = {}) => ({ siteKey: 'ruva5', message: 'The export button is hard to find.', contact: 'me@example.com', website: '', path: '/', referrer: '', userAgent: 'test', ...over });

  test('validation', async () => {
    const stored = () => svc.sql('SELECT COUNT(*) AS n FROM feedback')[0].n;
    const before = stored();
    const cases = [
      [{ message: '  short  ' }, 400],
      [{ message: 'x'.repeat(1801) }, 400],
      [{ contact: 'not an address' }, 400],
      [{ message: 42 }, 400],
    ];
    for (const [over, status] of cases) assert.equal((await post('/api/feedback', body(over))).status, status, JSON.stringify(over));
    assert.equal(stored(), before);
  });

  test('stores a message with collapsed blanks; a filled decoy is answered alike but marked', async () => {
    const ok = await post('/api/feedback', body({ message: 'Please   add\n\na dark   theme.' }));
    assert.equal(ok.status, 201);
    const bot = await post('/api/feedback', body({ website: 'https://spam.example' }));
    assert.equal(bot.status, 201);
    const rows = svc.sql(
      "SELECT message, spam FROM feedback WHERE message IN ('Please add a dark theme.', 'The export button is hard to find.') ORDER BY created_at",
    );
    assert.deepEqual(rows, [{ message: 'Please add a dark theme.', spam: 0 }, { message: 'The export button is hard to find.', spam: 1 }]);
  });

  test('a network that sends too much is told to wait', async (t) => {
    // Senders are limited per network, and every test here comes from
    // loopback: this one fills the limit of a service of its own.
    const own = await startService();
    t.after(() => own.close());
    let status;
    for (let i = 0; i < 6; i++) {
      const res = await fetch(`${own.origin}/api/feedback`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body({ message: `Message number ${i} here` })),
      });
      status = res.status;
    }
    assert.equal(status, 429);
  });
});

describe('analytics budget and retention', () => {
  test('a network\'s stored analytics stop at its byte budget for the day, checked before the body is read', async (t) => {
    const own = await startService({ env: { CORVIX_ANALYTICS_DAILY_BYTES: '4000' } });
    t.after(() => own.close());
    const send = (body) => fetch(`${own.origin}/api/analytics/events`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    const statuses = [];
    for (let i = 0; i < 12; i++) statuses.push((await send({ events: [event(), event()] })).status);
    const accepted = statuses.filter((s) => s === 200).length;
    assert.ok(accepted >= 2 && accepted < 12, statuses.join(' '));
    assert.deepEqual(statuses.slice(accepted), Array(12 - accepted).fill(429), 'once used up, every batch is refused');
    // What was stored stays within the budget and one batch past it.
    const [{ bytes }] = own.sql('SELECT used AS bytes FROM daily_usage WHERE scope = \'analytics_bytes\'');
    assert.ok(bytes >= 4000 && bytes < 4000 + 1500, String(bytes));
    const refused = await send('{ not even JSON');
    assert.equal(refused.status, 429);
    assert.equal((await refused.json()).error, "This network's analytics for today are used up.");
    const single = await fetch(`${own.origin}/api/analytics`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ name: 'chat_submit' }),
    });
    assert.equal(single.status, 429);
  });

  test('events older than the retention period are deleted', async (t) => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'corvix-retention-'));
    t.after(() => rmSync(dataDir, { recursive: true, force: true }));
    const first = await startService({ dataDir });
    await first.close();
    const day = 86_400_000;
    for (const [id, age] of [['old', 40 * day], ['recent', 5 * day]]) {
      first.sql(`INSERT INTO analytics_events (id, source, received_at, event_type, event_name, metadata)
                 VALUES ('${id}', 'tracker', ${Date.now() - age}, 'page', 'page_view', '{}')`);
    }
    const second = await startService({ dataDir, env: { CORVIX_ANALYTICS_RETENTION_DAYS: '30' } });
    t.after(() => second.close());
    assert.deepEqual(second.sql('SELECT id FROM analytics_events ORDER BY id'), [{ id: 'recent' }]);
  });
});
