// The analytics tracker every page loads. It keeps a lasting visitor id, a
// 30-minute analytics session per tab and a bounded queue of unsent events in
// browser storage, reports page views, sections seen, scroll depth and clicks,
// and posts the queue in batches. Nothing in here may disturb the page: every
// storage access, send and event construction swallows its own failure.

import {
  makeUuid,
  pageKeyFor,
  referrerType,
  safeMetadata,
  safeRoutePath,
  sanitizeIdentifier,
  scrollDepth,
  sessionIsCurrent,
  deviceType,
  SCROLL_THRESHOLDS,
  UTM_KEYS,
} from './rules.mjs';
import { describeClick } from './clicks.mjs';

export const VISITOR_KEY = 'ruva5-analytics-visitor-id';
export const SESSION_KEY = 'ruva5-analytics-session';
export const QUEUE_KEY = 'ruva5-analytics-pending-events';
export const EVENTS_PATH = '/api/analytics/events';
export const QUEUE_LIMIT = 250;
export const SEND_DELAY_MS = 80;
export const SECTION_WATCH_DELAY_MS = 120;
export const SECTION_VISIBLE_RATIO = 0.35;

const SECTION_SELECTOR = 'section[id],[data-analytics-section],main[id]';

function keepNewest(events) {
  return events.length > QUEUE_LIMIT ? events.slice(events.length - QUEUE_LIMIT) : events;
}

/**
 * Builds the tracker over a window. Nothing is listened to until install().
 * @param {Window & typeof globalThis} win
 */
export function createTracker(win) {
  const doc = win.document;
  let queue = [];
  let lastPath = null;
  let lastSearch = null;
  let reportedSections = new Set();
  let reportedDepths = new Set();
  let sectionObserver = null;
  let sectionTimer = 0;
  let installed = false;

  const uuid = () => makeUuid(win.crypto);

  function storeQueue() {
    try {
      win.localStorage.setItem(QUEUE_KEY, JSON.stringify(queue));
    } catch {
      // Storage full or unavailable: the queue lives on in memory.
    }
  }

  function loadQueue() {
    try {
      const stored = JSON.parse(win.localStorage.getItem(QUEUE_KEY) || 'null');
      if (Array.isArray(stored)) queue = keepNewest(stored);
    } catch {
      // Unreadable stored queue: start empty.
    }
  }

  function visitorId() {
    try {
      const stored = win.localStorage.getItem(VISITOR_KEY);
      if (stored) return stored;
      const id = uuid();
      win.localStorage.setItem(VISITOR_KEY, id);
      return id;
    } catch {
      return uuid();
    }
  }

  function sessionId() {
    const now = Date.now();
    try {
      const stored = JSON.parse(win.sessionStorage.getItem(SESSION_KEY) || 'null');
      if (sessionIsCurrent(stored, now)) return stored.id;
    } catch {
      // Fall through to a new session.
    }
    const session = { id: uuid(), startedAt: now };
    try {
      win.sessionStorage.setItem(SESSION_KEY, JSON.stringify(session));
    } catch {
      // Without session storage every event starts its own session.
    }
    return session.id;
  }

  function referrerHost() {
    try {
      return doc.referrer ? new URL(doc.referrer).hostname : '';
    } catch {
      return '';
    }
  }

  function buildEvent(input) {
    const source = input && typeof input === 'object' ? input : {};
    const loc = win.location;
    const query = new URLSearchParams(loc.search);
    const refHost = referrerHost();
    const utm = UTM_KEYS.map((key) => query.get(key) ?? '');
    return {
      id: uuid(),
      visitorId: visitorId(),
      sessionId: sessionId(),
      eventType: sanitizeIdentifier(source.eventType, 32) ?? 'unknown',
      eventName: sanitizeIdentifier(source.eventName, 64) ?? 'unknown_event',
      routePath: safeRoutePath(loc.pathname, loc.search),
      pageKey: pageKeyFor(source.pageKey, loc.pathname),
      sectionKey: sanitizeIdentifier(source.sectionKey, 64),
      elementKey: sanitizeIdentifier(source.elementKey, 96),
      referrerHost: refHost,
      utmSource: utm[0],
      utmMedium: utm[1],
      utmCampaign: utm[2],
      utmTerm: utm[3],
      utmContent: utm[4],
      deviceType: deviceType(win.innerWidth),
      browserLanguage: (win.navigator && win.navigator.language) || '',
      metadata: { referrerType: referrerType(refHost, loc.hostname), ...safeMetadata(source.metadata) },
      occurredAt: new Date().toISOString(),
    };
  }

  function track(input) {
    try {
      queue.push(buildEvent(input));
      queue = keepNewest(queue);
      storeQueue();
      win.setTimeout(() => flush(false), SEND_DELAY_MS);
    } catch {
      // An event that cannot be built is dropped; the page carries on.
    }
  }

  async function post(body, useBeacon) {
    const nav = win.navigator;
    if (useBeacon && nav && typeof nav.sendBeacon === 'function') {
      return nav.sendBeacon(EVENTS_PATH, new win.Blob([body], { type: 'application/json' }));
    }
    const response = await win.fetch(EVENTS_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      keepalive: Boolean(useBeacon),
    });
    return response.status >= 200 && response.status < 300;
  }

  async function flush(useBeacon) {
    try {
      if (queue.length === 0) return;
      const batch = queue.slice(0, QUEUE_LIMIT);
      const delivered = await post(JSON.stringify({ events: batch }), useBeacon);
      if (!delivered) return;
      const sent = new Set(batch);
      queue = queue.filter((event) => !sent.has(event));
      storeQueue();
    } catch {
      // Network failure or a refused beacon: the events go with the next send.
    }
  }

  function watchSections() {
    try {
      if (sectionObserver) sectionObserver.disconnect();
      sectionObserver = null;
      if (typeof win.IntersectionObserver !== 'function') return;
      const seen = reportedSections;
      sectionObserver = new win.IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            if (!entry.isIntersecting || entry.intersectionRatio < SECTION_VISIBLE_RATIO) continue;
            const el = entry.target;
            const key = sanitizeIdentifier(el.getAttribute('data-analytics-section') || el.id, 64);
            if (!key || seen.has(key)) continue;
            seen.add(key);
            track({ eventType: 'section', eventName: 'content_view', sectionKey: key });
          }
        },
        { threshold: SECTION_VISIBLE_RATIO },
      );
      for (const el of doc.querySelectorAll(SECTION_SELECTOR)) sectionObserver.observe(el);
    } catch {
      // Sections simply go unreported.
    }
  }

  function syncPage() {
    try {
      const { pathname, search } = win.location;
      if (pathname === lastPath && search === lastSearch) return;
      lastPath = pathname;
      lastSearch = search;
      reportedSections = new Set();
      reportedDepths = new Set();
      track({ eventType: 'page', eventName: 'page_view', metadata: { title: doc.title } });
      win.clearTimeout(sectionTimer);
      sectionTimer = win.setTimeout(watchSections, SECTION_WATCH_DELAY_MS);
    } catch {
      // A page view that cannot be taken is skipped.
    }
  }

  function onScroll() {
    try {
      const depth = scrollDepth(win.scrollY, doc.documentElement.scrollHeight, win.innerHeight);
      for (const threshold of SCROLL_THRESHOLDS) {
        if (depth < threshold || reportedDepths.has(threshold)) continue;
        reportedDepths.add(threshold);
        track({ eventType: 'scroll', eventName: 'scroll_depth', metadata: { depth: threshold } });
      }
    } catch {
      // Ignored.
    }
  }

  function onClick(event) {
    try {
      const click = describeClick(event.target);
      if (!click) return;
      track({
        eventType: 'click',
        eventName: click.eventName,
        elementKey: click.elementKey,
        sectionKey: click.sectionKey,
        metadata: click.metadata,
      });
    } catch {
      // Ignored.
    }
  }

  function install() {
    if (installed) return;
    installed = true;
    loadQueue();
    win.RuvaAnalytics = { track, flush, syncPage };
    track({ eventType: 'session', eventName: 'session_started' });
    syncPage();
    doc.addEventListener('click', onClick, true);
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'hidden') flush(true);
    });
    win.addEventListener('pagehide', () => flush(true));
    win.addEventListener('scroll', onScroll, { passive: true });
    win.addEventListener('popstate', syncPage);
  }

  return { install, track, flush, syncPage, pending: () => queue.slice() };
}

/** Installs the tracker once the document is parsed. */
export function start(win) {
  try {
    if (win.RuvaAnalytics) return;
    const tracker = createTracker(win);
    if (win.document.readyState === 'loading') {
      win.document.addEventListener('DOMContentLoaded', () => tracker.install(), { once: true });
    } else {
      tracker.install();
    }
  } catch {
    // The tracker never disturbs the page.
  }
}
