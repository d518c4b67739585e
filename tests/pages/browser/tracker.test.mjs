// The analytics tracker in chromium: batches arriving at the service with the
// right members, clicks without conversation content, sections and scroll
// depth once per page view, the queue surviving a failed delivery and a
// reload, and the beacon when the page goes away.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/suite.mjs';
import { waitFor } from '../../support/wait.mjs';

const EVENTS = '/api/analytics/events';

const FIXTURE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tracker fixture</title>
<style>body { margin: 0; font: 16px sans-serif; } section { min-height: 900px; } #messages { min-height: 0; }</style>
</head><body>
<header><a id="home-link" href="/">Home</a></header>
<main id="workspace">
  <section id="messages">
    <article><p>My private message about a secret project</p>
      <button type="button" data-message-action="copy">Copy my private message about a secret project</button></article>
  </section>
  <form id="composer" onsubmit="return false">
    <textarea id="prompt" name="prompt">secret prompt text</textarea>
    <button id="send" type="button" aria-label="Send message">secret prompt text</button>
  </form>
  <section id="intro" data-analytics-section="Intro Story"><h2>Intro</h2>
    <a id="cta" class="button" data-cta="start" href="#plans">Start now</a>
    <div data-analytics-ignore="true"><button id="quiet" type="button">Quiet</button></div>
    <button id="hushed" type="button" data-analytics-ignore="true"><span id="hushed-label">Hushed</span></button>
  </section>
  <section id="plans"><h2>Plans</h2></section>
  <section id="faq"><h2>FAQ</h2></section>
</main>
<footer>Footer</footer>
<script src="/assets/analytics.js" defer></script>
</body></html>`;

const SHORT_FIXTURE = `<!doctype html><html lang="en"><head><title>Short</title></head>
<body><main id="only"><p>Nothing to scroll.</p><a id="away" href="/fixture/tracker/">Next page</a></main>
<script src="/assets/analytics.js" defer></script></body></html>`;

// Overlapping sends may post an event twice; the service keeps one per id, and so do these checks.
function allEvents(site) {
  const seen = new Set();
  return site
    .calls(EVENTS)
    .flatMap((r) => (r.json && Array.isArray(r.json.events) ? r.json.events : []))
    .filter((e) => !seen.has(e.id) && seen.add(e.id));
}

function byName(site, name) {
  return allEvents(site).filter((e) => e.eventName === name);
}

describe('analytics tracker', () => {
  const suite = pageSuite();
  const fixtureUrl = (query = '') => `${suite.site.origin}/fixture/tracker/${query}`;

  function serveFixtures(eventsAnswer = { status: 202, json: { accepted: true } }) {
    suite.site.page('/fixture/tracker/', FIXTURE);
    suite.site.page('/fixture/short/', SHORT_FIXTURE);
    suite.site.route(`POST ${EVENTS}`, eventsAnswer);
  }

  test('the first batch: session start and page view with every member', async () => {
    serveFixtures();
    const { page, errors } = await suite.open();
    await page.goto(fixtureUrl('?utm_source=news&billing=monthly&ref=friend&code=secret-code'), {
      referer: 'https://www.google.com/search?q=corvix',
    });
    const [batch] = await suite.site.waitForRequests((r) => r.path === EVENTS);
    assert.equal(batch.headers['content-type'], 'application/json');
    const events = batch.json.events;
    assert.deepEqual(events.map((e) => [e.eventType, e.eventName]), [
      ['session', 'session_started'],
      ['page', 'page_view'],
    ]);
    const view = events[1];
    assert.deepEqual(Object.keys(view), [
      'id', 'visitorId', 'sessionId', 'eventType', 'eventName', 'routePath', 'pageKey', 'sectionKey',
      'elementKey', 'referrerHost', 'utmSource', 'utmMedium', 'utmCampaign', 'utmTerm', 'utmContent',
      'deviceType', 'browserLanguage', 'metadata', 'occurredAt',
    ]);
    assert.equal(view.routePath, '/fixture/tracker/?utm_source=news&ref=friend');
    assert.equal(view.pageKey, '/fixture/tracker/');
    assert.equal(view.referrerHost, 'www.google.com');
    assert.equal(view.utmSource, 'news');
    assert.equal(view.deviceType, 'desktop');
    assert.match(view.browserLanguage, /^en/);
    assert.deepEqual(view.metadata, { referrerType: 'search', title: 'Tracker fixture' });
    assert.match(view.id, /^[0-9a-f-]{36}$/);
    assert.notEqual(view.id, events[0].id);
    assert.doesNotMatch(JSON.stringify(events), /secret-code|billing/);

    // A reload keeps the visitor and, within 30 minutes, the analytics session.
    await page.reload();
    const views = await waitForEvents(suite.site, 'page', 2);
    assert.equal(views.length, 2);
    assert.equal(views[1].visitorId, view.visitorId);
    assert.equal(views[1].sessionId, view.sessionId);
    assert.deepEqual(errors, []);
  });

  test('clicks: no conversation content, ignored elements, calls to action', async () => {
    serveFixtures();
    const { page } = await suite.open();
    await page.goto(fixtureUrl());
    await suite.site.waitForRequests((r) => r.path === EVENTS);
    await page.locator('#messages button').click();
    await page.locator('#send').click();
    await page.locator('#prompt').click();
    await page.locator('#quiet').click();
    await page.locator('#hushed-label').click();
    await page.locator('#cta').click();
    const clicks = await waitForEvents(suite.site, 'click', 5);
    assert.deepEqual(
      clicks.map((e) => [e.eventName, e.elementKey, e.sectionKey, e.metadata.text, e.metadata.tag]),
      [
        ['ui_click', 'copy', 'messages', 'copy', 'button'],
        ['ui_click', 'send_message', 'workspace', 'Send message', 'button'],
        ['ui_click', 'textarea', 'workspace', 'textarea', 'textarea'],
        // An ignored ancestor that is not itself trackable does not silence its buttons.
        ['ui_click', 'quiet', 'intro_story', 'Quiet', 'button'],
        ['cta_click', 'start', 'intro_story', 'Start now', 'a'],
      ],
    );
    assert.equal(clicks[4].metadata.href, '#plans');
    assert.doesNotMatch(JSON.stringify(allEvents(suite.site)), /secret|private/i);
  });

  test('sections once per page view; 80% scroll reports 25, 50 and 75', async () => {
    serveFixtures();
    const { page } = await suite.open({ viewport: { width: 1000, height: 800 } });
    await page.goto(fixtureUrl());
    await waitForEvents(suite.site, 'section', 1);
    await page.evaluate(() => {
      const room = document.documentElement.scrollHeight - window.innerHeight;
      window.scrollTo(0, Math.round(room * 0.8));
    });
    await waitForEvents(suite.site, 'scroll', 3);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForTimeout(300);
    assert.deepEqual(byName(suite.site, 'scroll_depth').map((e) => e.metadata.depth), [25, 50, 75]);
    const sections = byName(suite.site, 'content_view').map((e) => e.sectionKey);
    assert.equal(new Set(sections).size, sections.length, 'each section once');
    assert.ok(sections.includes('intro_story') && sections.includes('faq'), sections.join(','));
    assert.deepEqual(byName(suite.site, 'content_view')[0].deviceType, 'tablet');

    // A history navigation is a new page view: sections and depths may report again.
    await page.evaluate(() => {
      history.pushState({}, '', '/fixture/tracker/?panel=account');
      history.pushState({}, '', '/fixture/tracker/?panel=settings');
      history.back();
    });
    await page.waitForFunction(() => location.search === '?panel=account');
    const views = await waitForEvents(suite.site, 'page', 2);
    assert.equal(views[1].routePath, '/fixture/tracker/?panel=account');
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const depths = await waitForEvents(suite.site, 'scroll', 7);
    assert.deepEqual(depths.map((e) => e.metadata.depth), [25, 50, 75, 25, 50, 75, 90]);
  });

  test('a page that does not scroll reports no depth', async () => {
    serveFixtures();
    const { page } = await suite.open();
    await page.goto(`${suite.site.origin}/fixture/short/`);
    await suite.site.waitForRequests((r) => r.path === EVENTS);
    await page.mouse.wheel(0, 500);
    await page.waitForTimeout(300);
    assert.equal(byName(suite.site, 'scroll_depth').length, 0);
  });

  test('undelivered events stay queued across a reload and go with the next batch', async () => {
    serveFixtures({ status: 503, json: { error: 'busy' } });
    const { page } = await suite.open();
    await page.goto(fixtureUrl());
    await suite.site.waitForRequests((r) => r.path === EVENTS);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('ruva5-analytics-pending-events')));
    assert.deepEqual(stored.slice(0, 2).map((e) => e.eventName), ['session_started', 'page_view']);

    suite.site.route(`POST ${EVENTS}`, { status: 204 });
    const storedIds = stored.map((e) => e.id);
    await page.reload();
    // The next send, the beacon of the page being left or the first batch of
    // the reloaded page, carries every stored event.
    await waitFor('the stored events to arrive', () => {
      const arrived = new Set(allEvents(suite.site).map((e) => e.id));
      return storedIds.every((id) => arrived.has(id));
    });
    await page.waitForFunction(
      () => JSON.parse(localStorage.getItem('ruva5-analytics-pending-events') || '[]').length === 0,
    );
  });

  test('leaving the page sends what is queued with a beacon', async () => {
    serveFixtures();
    const { page } = await suite.open();
    await page.goto(`${suite.site.origin}/fixture/short/`);
    await suite.site.waitForRequests((r) => r.path === EVENTS);
    // The click is queued and the page unloads before the 80 ms send.
    await page.locator('#away').click();
    const [withClick] = await suite.site.waitForRequests(
      (r) => r.path === EVENTS && r.json.events.some((e) => e.eventName === 'ui_click'),
    );
    assert.equal(withClick.headers['content-type'], 'application/json');
    assert.equal(withClick.json.events.find((e) => e.eventName === 'ui_click').elementKey, 'next_page');
  });

  test('pages report their own events through the tracker', async () => {
    serveFixtures();
    suite.site.route('POST /api/checkout', { status: 500, json: { error: 'Down for a moment.' } });
    const { page } = await suite.open();
    await page.goto(`${suite.site.origin}/pricing/?utm_campaign=spring&planId=ignored`);
    await page.getByRole('button', { name: 'Monthly' }).click();
    await page.locator('a[data-checkout="orlen"]').click();
    const pricing = await waitForEvents(suite.site, 'pricing', 3);
    assert.deepEqual(
      pricing.map((e) => [e.eventName, e.elementKey, e.metadata]),
      [
        ['pricing_toggle', 'monthly', { referrerType: 'direct', billing: 'monthly' }],
        ['checkout_intent', 'monthly', { referrerType: 'direct', billing: 'monthly', planid: 'orlen' }],
        ['checkout_failed', 'monthly', { referrerType: 'direct', billing: 'monthly', planid: 'orlen', status: 500 }],
      ],
    );
    assert.equal(pricing[0].routePath, '/pricing/?utm_campaign=spring');
    assert.equal(pricing[0].utmCampaign, 'spring');
    assert.equal(pricing[0].pageKey, '/pricing/');
  });

  test('a report made before the deferred tracker is installed arrives through the retry', async () => {
    serveFixtures();
    suite.site.route('POST /api/checkout', { status: 400, json: {} });
    const { page } = await suite.open();
    // The checkout start page reports its intent while the document is still
    // being parsed, before the deferred tracker has installed itself. The
    // page's clock stands still until the tracker is there, so the one retry
    // comes after it however slowly the machine loads the tracker.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.goto(`${suite.site.origin}/checkout/?planId=tavin`);
    await page.waitForFunction(() => typeof window.RuvaAnalytics?.track === 'function');
    await page.clock.runFor(1000);
    const checkout = await waitForEvents(suite.site, 'checkout', 2);
    // The retried intent may arrive after the failure reported at once.
    assert.deepEqual(
      checkout.map((e) => [e.eventName, e.elementKey, e.metadata.planid]).sort(),
      [
        ['checkout_failed', 'tavin', 'tavin'],
        ['checkout_intent', 'tavin', 'tavin'],
      ],
    );
  });
});

/** Waits until `count` events of a type have arrived; returns them in order. */
async function waitForEvents(site, eventType, count) {
  const found = () => allEvents(site).filter((e) => e.eventType === eventType);
  return waitFor(
    () => `${count} "${eventType}" events (saw ${found().length})`,
    () => {
      const events = found();
      return events.length >= count && events;
    },
  );
}
