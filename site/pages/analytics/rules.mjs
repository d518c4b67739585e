// The tracker's cleaning rules. They decide what leaves the browser, so they
// are pure functions over plain values: identifiers and texts are cut to fixed
// lengths, only allow-listed query keys reach the route path, and caller
// metadata is flattened to a bounded, JSON-safe object.

/**
 * Lower-cased identifier of a-z, 0-9 and _:/?.#- with every other run of
 * characters turned into one "_"; null when nothing is left.
 * @param {unknown} value
 * @param {number} [maxLength]
 * @returns {string | null}
 */
export function sanitizeIdentifier(value, maxLength = 96) {
  const text = String(value ?? '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_:/?.#-]+/g, '_')
    .replace(/^_+|_+$/g, '');
  return text ? text.slice(0, maxLength) : null;
}

/**
 * Trimmed text with white-space runs collapsed to one blank, cut to a length.
 * @param {unknown} value
 * @param {number} [maxLength]
 * @returns {string}
 */
export function truncate(value, maxLength = 160) {
  const text = String(value ?? '')
    .trim()
    .replace(/\s+/g, ' ');
  return text ? text.slice(0, maxLength) : '';
}

const SEARCH_HOSTS = ['google', 'bing', 'duckduckgo', 'yahoo', 'baidu', 'yandex', 'sogou', 'naver'];
const AI_HOSTS = ['chatgpt', 'openai', 'perplexity', 'claude', 'anthropic', 'gemini', 'copilot', 'poe', 'ruva'];
const SOCIAL_HOSTS = ['twitter', 'linkedin', 'facebook', 'reddit', 'youtube', 'tiktok', 'threads', 'weibo'];
// The X network is recognised by its own domain and its link shortener, as the
// whole host or a subdomain; a plain "contains" would also match hosts such as
// box.com.
const SOCIAL_DOMAINS = ['x.com', 't.co'];

function hostMatchesDomain(host, domain) {
  return host === domain || host.endsWith('.' + domain);
}

/**
 * The referrer's kind, from its host name and the page's own host name.
 * @param {string} referrerHost empty when there is no referrer
 * @param {string} pageHost
 * @returns {'direct'|'internal'|'search'|'ai_referral'|'social'|'referral'}
 */
export function referrerType(referrerHost, pageHost) {
  const host = String(referrerHost || '').toLowerCase();
  if (!host) return 'direct';
  if (host === String(pageHost || '').toLowerCase()) return 'internal';
  if (SEARCH_HOSTS.some((name) => host.includes(name))) return 'search';
  if (AI_HOSTS.some((name) => host.includes(name))) return 'ai_referral';
  if (SOCIAL_HOSTS.some((name) => host.includes(name)) || SOCIAL_DOMAINS.some((d) => hostMatchesDomain(host, d))) {
    return 'social';
  }
  return 'referral';
}

/** Query keys that may appear in a reported route path. */
export const ROUTE_QUERY_KEYS = ['utm_source', 'utm_medium', 'utm_campaign', 'utm_term', 'utm_content', 'ref', 'panel'];

/** UTM keys copied into their own event members. */
export const UTM_KEYS = ['utm_source', 'utm_medium', 'utm_campaign', 'utm_term', 'utm_content'];

/**
 * The page's path with only the allow-listed query keys, so that payment and
 * sign-in keys (codes, order ids, signatures) never leave the browser.
 * @param {string} pathname
 * @param {string} search the query string, with or without its "?"
 */
export function safeRoutePath(pathname, search) {
  const path = pathname || '/';
  const kept = new URLSearchParams();
  for (const [key, value] of new URLSearchParams(search || '')) {
    const lower = key.toLowerCase();
    if (ROUTE_QUERY_KEYS.includes(lower)) kept.append(lower, truncate(value, 120));
  }
  const query = kept.toString();
  return (query ? `${path}?${query}` : path).slice(0, 240);
}

function isPlainObject(value) {
  return Object.prototype.toString.call(value) === '[object Object]';
}

/**
 * The caller's metadata flattened and bounded: at most 24 keys, identifier
 * keys, numbers and booleans as they are, arrays of at most 12 short texts,
 * nested objects as "[object]" and everything else as text.
 * @param {unknown} metadata
 * @returns {Record<string, unknown>}
 */
export function safeMetadata(metadata) {
  const result = {};
  if (!isPlainObject(metadata)) return result;
  for (const rawKey of Object.keys(metadata).slice(0, 24)) {
    const key = sanitizeIdentifier(rawKey, 48);
    if (!key) continue;
    const value = metadata[rawKey];
    if (typeof value === 'number' || typeof value === 'boolean') {
      result[key] = value;
    } else if (Array.isArray(value)) {
      result[key] = value.slice(0, 12).map((item) => truncate(item, 80));
    } else if (value !== null && typeof value === 'object') {
      result[key] = '[object]';
    } else {
      result[key] = truncate(value, 180);
    }
  }
  return result;
}

/**
 * @param {number} width the window's inner width; 0 counts as 1024
 * @returns {'mobile'|'tablet'|'desktop'}
 */
export function deviceType(width) {
  const w = Number(width) || 1024;
  if (w < 768) return 'mobile';
  if (w < 1024) return 'tablet';
  return 'desktop';
}

/**
 * A version-4 UUID: the browser's own when it has one, else one shaped from
 * random hexadecimal digits.
 * @param {{ randomUUID?: () => string } | undefined} cryptoObject
 * @param {() => number} [random]
 */
export function makeUuid(cryptoObject, random = Math.random) {
  if (cryptoObject && typeof cryptoObject.randomUUID === 'function') {
    try {
      return cryptoObject.randomUUID();
    } catch {
      // Not offered in this context (an insecure origin): shape one below.
    }
  }
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const digit = Math.floor(random() * 16);
    return (c === 'x' ? digit : (digit & 0x3) | 0x8).toString(16);
  });
}

/** Length of an analytics session, counted from its start. */
export const SESSION_LIFETIME_MS = 30 * 60 * 1000;

/**
 * Whether a stored analytics session may be reused at `now`.
 * @param {unknown} stored the parsed session record
 * @param {number} now epoch milliseconds
 */
export function sessionIsCurrent(stored, now) {
  if (!stored || typeof stored !== 'object') return false;
  const { id, startedAt } = /** @type {{id?: unknown, startedAt?: unknown}} */ (stored);
  return typeof id === 'string' && id !== '' && typeof startedAt === 'number' && now - startedAt < SESSION_LIFETIME_MS;
}

/** Scroll thresholds reported once per page view, in this order. */
export const SCROLL_THRESHOLDS = [25, 50, 75, 90];

/**
 * Scroll depth as a rounded percentage capped at 100.
 * @param {number} offset the window's vertical scroll offset
 * @param {number} scrollHeight the document's scroll height
 * @param {number} viewportHeight the window's inner height
 */
export function scrollDepth(offset, scrollHeight, viewportHeight) {
  const room = Math.max(1, scrollHeight - viewportHeight);
  return Math.min(100, Math.round((Math.max(0, offset) / room) * 100));
}

/** The page key for an event: the caller's, "home" on "/", else the path. */
export function pageKeyFor(callerKey, pathname) {
  const fallback = pathname === '/' || !pathname ? 'home' : pathname;
  return sanitizeIdentifier(callerKey, 96) ?? sanitizeIdentifier(fallback, 96);
}
