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

// Identity: a lasting visitor id and a 30-minute session, each made when
// missing; without storage every call makes a fresh one.

function visitorId(win) {
  try {
    const stored = win.localStorage.getItem(VISITOR_KEY);
    if (stored) return stored;
    const id = makeUuid(win.crypto);
    win.localStorage.setItem(VISITOR_KEY, id);
    return id;
  } catch {
    return makeUuid(win.crypto);
  }
}

function sessionId(win) {
  const now = Date.now();
  try {
    const stored = JSON.parse(win.sessionStorage.getItem(SESSION_KEY) || 'null');
    if (sessionIsCurrent(stored, now)) return stored.id;
  } catch {
    // Fall through to a new session.
  }
  const session = { id: makeUuid(win.crypto), startedAt: now };
  try {
    win.sessionStorage.setItem(SESSION_KEY, JSON.stringify(session));
  } catch {
    // Without session storage every event starts its own session.
  }
  return session.id;
}

function referrerHost(doc) {
  try {
    return doc.referrer ? new URL(doc.referrer).hostname : '';
  } catch {
    return '';
  }
}

/** One event as the service takes it, from what a caller gave and where the page is. */
function buildEvent(win, input) {
  const source = input && typeof input === 'object' ? input : {};
  const loc = win.location;
  const query = new URLSearchParams(loc.search);
  const refHost = referrerHost(win.document);
  const utm = UTM_KEYS.map((key) => query.get(key) ?? '');
  return {
    id: makeUuid(win.crypto),
    visitorId: visitorId(win),
    sessionId: sessionId(win),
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

/**
 * The queue of unsent events, kept in local storage and bounded to the newest
 * QUEUE_LIMIT; in memory only when storage refuses.
 */
function createEventQueue(win) {
  let queue = [];
  const store = () => {
    try {
      win.localStorage.setItem(QUEUE_KEY, JSON.stringify(queue));
    } catch {
      // Storage full or unavailable: the queue lives on in memory.
    }
  };
  return {
    load() {
      try {
        const stored = JSON.parse(win.localStorage.getItem(QUEUE_KEY) || 'null');
        if (Array.isArray(stored)) queue = keepNewest(stored);
      } catch {
        // Unreadable stored queue: start empty.
      }
    },
    add(event) {
      queue.push(event);
      queue = keepNewest(queue);
      store();
    },
    /** The next batch to send, oldest first. */
    batch: () => queue.slice(0, QUEUE_LIMIT),
    /** Drops a delivered batch; events added meanwhile stay. */
    remove(batch) {
      const sent = new Set(batch);
      queue = queue.filter((event) => !sent.has(event));
      store();
    },
    items: () => queue.slice(),
  };
}

/** Sends a batch by beacon (page hidden or left) or fetch; true when it was accepted. */
async function post(win, body, useBeacon) {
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

/**
 * What the page reports by itself: a page view per address, the sections seen,
 * the scroll depths reached (each once per page view) and clicks.
 * @param {Window & typeof globalThis} win
 * @param {(input: object) => void} track
 */
function createPageWatch(win, track) {
  const doc = win.document;
  let lastPath = null;
  let lastSearch = null;
  let reportedSections = new Set();
  let reportedDepths = new Set();
  let sectionObserver = null;
  let sectionTimer = 0;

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

  return { syncPage, onScroll, onClick };
}

/**
 * Builds the tracker over a window. Nothing is listened to until install().
 * @param {Window & typeof globalThis} win
 */
export function createTracker(win) {
  const doc = win.document;
  const queue = createEventQueue(win);
  let installed = false;

  function track(input) {
    try {
      queue.add(buildEvent(win, input));
      win.setTimeout(() => flush(false), SEND_DELAY_MS);
    } catch {
      // An event that cannot be built is dropped; the page carries on.
    }
  }

  async function flush(useBeacon) {
    try {
      const batch = queue.batch();
      if (batch.length === 0) return;
      const delivered = await post(win, JSON.stringify({ events: batch }), useBeacon);
      if (delivered) queue.remove(batch);
    } catch {
      // Network failure or a refused beacon: the events go with the next send.
    }
  }

  const watch = createPageWatch(win, track);

  function install() {
    if (installed) return;
    installed = true;
    queue.load();
    win.RuvaAnalytics = { track, flush, syncPage: watch.syncPage };
    track({ eventType: 'session', eventName: 'session_started' });
    watch.syncPage();
    doc.addEventListener('click', watch.onClick, true);
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'hidden') flush(true);
    });
    win.addEventListener('pagehide', () => flush(true));
    win.addEventListener('scroll', watch.onScroll, { passive: true });
    win.addEventListener('popstate', watch.syncPage);
  }

  return { install, track, flush, syncPage: watch.syncPage, pending: queue.items };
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
