// The tracker over a DOM: click descriptions (never conversation content),
// and the queue's bounds, delivery confirmation and analytics session.
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { describeClick } from '../../../site/pages/analytics/clicks.mjs';
import {
  createTracker,
  QUEUE_KEY,
  SESSION_KEY,
  VISITOR_KEY,
} from '../../../site/pages/analytics/tracker.mjs';

const CLICK_FIXTURE = `
<header><a id="brand" href="/">Ruva V5</a></header>
<main id="workspace">
  <section id="messages">
    <button id="copy" data-message-action="copy">Here is my private message text</button>
    <button id="labelled" aria-label="Copy reply">Another private reply</button>
  </section>
  <form id="composer">
    <button id="send" type="submit">secret prompt words</button>
    <textarea id="prompt" name="prompt">secret prompt</textarea>
  </form>
  <ul data-history><li><a id="history" href="/?chat=chat-1">Private chat title</a></li></ul>
  <section id="plans" data-analytics-section="Pricing Plans">
    <a id="cta" class="button" data-checkout="tavin" href="/checkout/?planId=tavin&billing=annual"> Checkout   Tavin annual </a>
    <button id="plain"><span id="inner">Show   more</span></button>
    <div data-analytics-ignore="true"><button id="ignored-child">Nothing</button></div>
    <button id="ignored" data-analytics-ignore="true">Nothing</button>
    <a id="marked" data-analytics-cta="true" href="#go">Go</a>
    <input id="field" name="email" value="me@example.com">
    <div id="not-trackable">Just text</div>
  </section>
</main>
<footer><a id="docs" href="/docs/">Docs</a></footer>`;

describe('describeClick', () => {
  const { document } = new JSDOM(`<!doctype html><body>${CLICK_FIXTURE}</body>`).window;
  const click = (id) => describeClick(document.getElementById(id));

  test('inside the conversation and the composer no element text is read', () => {
    const rows = [
      ['copy', { elementKey: 'copy', text: 'copy', sectionKey: 'messages' }],
      ['labelled', { elementKey: 'copy_reply', text: 'Copy reply', sectionKey: 'messages' }],
      ['send', { elementKey: 'button', text: 'button', sectionKey: 'workspace' }],
      ['prompt', { elementKey: 'textarea', text: 'textarea', sectionKey: 'workspace' }],
      ['history', { elementKey: 'a', text: 'a', sectionKey: 'workspace' }],
    ];
    for (const [id, expected] of rows) {
      const got = click(id);
      assert.equal(got.elementKey, expected.elementKey, id);
      assert.equal(got.metadata.text, expected.text, id);
      assert.equal(got.sectionKey, expected.sectionKey, id);
      assert.doesNotMatch(JSON.stringify(got), /private|secret/i, id);
    }
  });

  test('elsewhere: key, text, section and call-to-action rules', () => {
    assert.deepEqual(click('cta'), {
      eventName: 'cta_click',
      elementKey: 'tavin',
      sectionKey: 'pricing_plans',
      metadata: { href: '/checkout/?planId=tavin&billing=annual', text: 'Checkout Tavin annual', tag: 'a' },
    });
    // A click on a child reports its nearest trackable ancestor.
    assert.deepEqual(describeClick(document.getElementById('inner')), {
      eventName: 'ui_click',
      elementKey: 'show_more',
      sectionKey: 'pricing_plans',
      metadata: { href: '', text: 'Show more', tag: 'button' },
    });
    assert.equal(click('marked').eventName, 'cta_click');
    assert.equal(click('brand').sectionKey, 'header');
    assert.equal(click('docs').sectionKey, 'footer');
    // Inputs report their name, never their value.
    assert.equal(click('field').metadata.text, 'email');
  });

  test('ignored and untrackable elements report nothing', () => {
    for (const id of ['ignored', 'not-trackable']) assert.equal(click(id), null, id);
    assert.equal(describeClick(null), null);
    // The ignore marker applies to the trackable element itself, not its ancestors.
    assert.notEqual(click('ignored-child'), null);
  });
});

describe('queue and delivery', () => {
  let dom;
  let win;
  let posts;
  let answer;

  beforeEach(() => {
    dom = new JSDOM('<!doctype html><title>T</title><body></body>', {
      url: 'https://corvix.test/pricing/?utm_source=news&billing=monthly&ref=friend',
      referrer: 'https://www.google.com/search?q=x',
      pretendToBeVisual: true,
    });
    win = dom.window;
    posts = [];
    answer = () => ({ status: 204 });
    win.fetch = async (url, init) => {
      posts.push({ url, init, body: JSON.parse(init.body) });
      return answer();
    };
  });
  afterEach(() => dom.window.close());

  test('an event carries every member, in order, cleaned', async () => {
    const tracker = createTracker(win);
    tracker.track({
      eventType: 'Pricing',
      eventName: 'Checkout Intent',
      sectionKey: 'Plans',
      elementKey: 'Annual',
      metadata: { planId: 'tavin' },
    });
    await tracker.flush(false);
    assert.equal(posts.length, 1);
    assert.equal(posts[0].url, '/api/analytics/events');
    assert.equal(posts[0].init.headers['Content-Type'], 'application/json');
    assert.equal(posts[0].init.keepalive, false);
    const [event] = posts[0].body.events;
    assert.deepEqual(Object.keys(event), [
      'id', 'visitorId', 'sessionId', 'eventType', 'eventName', 'routePath', 'pageKey', 'sectionKey',
      'elementKey', 'referrerHost', 'utmSource', 'utmMedium', 'utmCampaign', 'utmTerm', 'utmContent',
      'deviceType', 'browserLanguage', 'metadata', 'occurredAt',
    ]);
    assert.equal(event.eventType, 'pricing');
    assert.equal(event.eventName, 'checkout_intent');
    assert.equal(event.routePath, '/pricing/?utm_source=news&ref=friend');
    assert.equal(event.pageKey, '/pricing/');
    assert.equal(event.referrerHost, 'www.google.com');
    assert.equal(event.utmSource, 'news');
    assert.equal(event.utmMedium, '');
    assert.deepEqual(event.metadata, { referrerType: 'search', planid: 'tavin' });
    assert.equal(event.visitorId, win.localStorage.getItem(VISITOR_KEY));
    assert.equal(event.sessionId, JSON.parse(win.sessionStorage.getItem(SESSION_KEY)).id);
    assert.ok(!Number.isNaN(Date.parse(event.occurredAt)));
  });

  test('missing input gives the fallback names', async () => {
    const tracker = createTracker(win);
    tracker.track();
    tracker.track({ eventType: '***', eventName: '' });
    const names = tracker.pending().map((e) => [e.eventType, e.eventName, e.sectionKey, e.elementKey]);
    assert.deepEqual(names, [
      ['unknown', 'unknown_event', null, null],
      ['unknown', 'unknown_event', null, null],
    ]);
  });

  test('with 250 events waiting and none delivered, a new event drops the oldest', async () => {
    answer = () => ({ status: 503 });
    const tracker = createTracker(win);
    for (let i = 0; i < 251; i++) tracker.track({ eventName: `e${i}` });
    const pending = tracker.pending();
    assert.equal(pending.length, 250);
    assert.equal(pending[0].eventName, 'e1');
    assert.equal(JSON.parse(win.localStorage.getItem(QUEUE_KEY)).length, 250);
    await tracker.flush(false);
    assert.equal(tracker.pending().length, 250, 'a refused batch stays queued');
  });

  test('confirmed delivery removes exactly the sent events', async () => {
    let release;
    answer = () => new Promise((resolve) => (release = () => resolve({ status: 200 })));
    const tracker = createTracker(win);
    tracker.track({ eventName: 'first' });
    const sending = tracker.flush(false);
    await new Promise((r) => setTimeout(r, 0));
    tracker.track({ eventName: 'second' });
    release();
    await sending;
    assert.deepEqual(tracker.pending().map((e) => e.eventName), ['second']);
    assert.deepEqual(JSON.parse(win.localStorage.getItem(QUEUE_KEY)).map((e) => e.eventName), ['second']);
  });

  test('a network failure keeps the batch for the next send', async () => {
    win.fetch = async () => {
      throw new TypeError('Failed to fetch');
    };
    const tracker = createTracker(win);
    tracker.track({ eventName: 'kept' });
    await tracker.flush(false);
    assert.equal(tracker.pending().length, 1);
  });

  test('a beacon is used when asked for; a refused beacon keeps the batch', async () => {
    const beacons = [];
    let accept = false;
    win.navigator.sendBeacon = (url, data) => {
      beacons.push({ url, type: data.type });
      return accept;
    };
    const tracker = createTracker(win);
    tracker.track({ eventName: 'x' });
    await tracker.flush(true);
    assert.equal(tracker.pending().length, 1);
    accept = true;
    await tracker.flush(true);
    assert.equal(tracker.pending().length, 0);
    assert.deepEqual(beacons, [
      { url: '/api/analytics/events', type: 'application/json' },
      { url: '/api/analytics/events', type: 'application/json' },
    ]);
    assert.equal(posts.length, 0);
  });

  test('the stored queue survives a reload; a stored non-array is ignored', () => {
    win.localStorage.setItem(QUEUE_KEY, JSON.stringify(Array.from({ length: 300 }, (_, i) => ({ n: i }))));
    const tracker = createTracker(win);
    tracker.install();
    const pending = tracker.pending();
    // 250 stored events kept, then session_started and page_view pushed the two oldest out.
    assert.equal(pending.length, 250);
    assert.equal(pending[0].n, 52);
    assert.deepEqual(pending.slice(-2).map((e) => e.eventName), ['session_started', 'page_view']);

    win.localStorage.setItem(QUEUE_KEY, '{"events": []}');
    const fresh = createTracker(win);
    fresh.install();
    assert.equal(fresh.pending().length, 2);
  });

  test('after 30 minutes the next event starts a new analytics session', (t) => {
    t.mock.timers.enable({ apis: ['Date'], now: 1_000_000 });
    const tracker = createTracker(win);
    tracker.track({ eventName: 'a' });
    t.mock.timers.tick(29 * 60 * 1000);
    tracker.track({ eventName: 'b' });
    t.mock.timers.tick(60 * 1000);
    tracker.track({ eventName: 'c' });
    const [a, b, c] = tracker.pending();
    assert.equal(a.sessionId, b.sessionId);
    assert.notEqual(b.sessionId, c.sessionId);
    assert.equal(a.visitorId, c.visitorId);
  });

  test('without usable storage every event still goes out', async () => {
    Object.defineProperty(win, 'localStorage', {
      get() {
        throw new Error('denied');
      },
    });
    const tracker = createTracker(win);
    tracker.track({ eventName: 'a' });
    tracker.track({ eventName: 'b' });
    const [a, b] = tracker.pending();
    assert.notEqual(a.visitorId, b.visitorId);
    await tracker.flush(false);
    assert.equal(posts[0].body.events.length, 2);
  });

  test('page views happen on path or query change only', () => {
    const tracker = createTracker(win);
    tracker.install();
    tracker.syncPage();
    win.history.pushState({}, '', '/pricing/?utm_source=news&billing=monthly&ref=friend#plans');
    tracker.syncPage();
    win.history.pushState({}, '', '/docs/');
    tracker.syncPage();
    const views = tracker.pending().filter((e) => e.eventName === 'page_view');
    assert.deepEqual(views.map((e) => e.routePath), ['/pricing/?utm_source=news&ref=friend', '/docs/']);
    assert.deepEqual(views[0].metadata, { referrerType: 'search', title: 'T' });
  });
});
