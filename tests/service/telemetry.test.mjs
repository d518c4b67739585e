// Analytics batches, single client events and feedback: stored, bounded,
// duplicates discarded by event id, the decoy field judged, and senders
// limited per network.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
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
