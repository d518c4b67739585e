// The service suites' helpers around the one launcher: the service with the
// settings these suites share (the test model at full speed, no access log),
// requests with a cookie jar, event streams read by the workspace client's
// own reader, and sign-in through the Google stand-in.
import { createHash, randomBytes } from 'node:crypto';
import { launchService, requiredServiceBinary } from '../../support/service.mjs';
import { createPacketSplitter, parsePacket } from '../../../client/lib/sse.js';

export const BINARY = requiredServiceBinary();

/**
 * @param {{ env?: Record<string, string>, args?: string[], http?: boolean, dataDir?: string, prefix?: string[], startTimeout?: number }} [options]
 */
export function startService({ env = {}, args = [], http = true, dataDir, prefix, startTimeout } = {}) {
  return launchService({ label: 'suite', args, http, dataDir, prefix, startTimeout, env: { CORVIX_TEST_MODEL_INTERVAL_MS: '1', CORVIX_ACCESS_LOG: '0', ...env } });
}

// A client with its own cookies, like one browser.
export function client(base, { origin } = {}) {
  const jar = new Map();
  async function request(pathname, { method = 'GET', body, headers = {}, json, redirect = 'manual', signal } = {}) {
    const h = { ...headers };
    if (jar.size) h.cookie = [...jar].map(([k, v]) => `${k}=${v}`).join('; ');
    if (origin && method !== 'GET' && method !== 'HEAD' && !('origin' in h)) h.origin = origin;
    let payload = body;
    if (json !== undefined) {
      payload = JSON.stringify(json);
      h['content-type'] = 'application/json';
    }
    const res = await fetch(new URL(pathname, base), { method, body: payload, headers: h, redirect, signal });
    for (const line of res.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq).trim();
      const value = pair.slice(eq + 1).trim();
      if (/max-age=0/i.test(line) || value === '') jar.delete(name);
      else jar.set(name, value);
    }
    return res;
  }
  return { request, jar };
}

/**
 * The packets of an event-stream body as the workspace client cuts and reads
 * them (client/lib/sse.js): `{ event, data }` with the data parsed as JSON
 * where it is JSON; the end marker and empty packets are left out.
 */
export function packetsOf(text) {
  const splitter = createPacketSplitter();
  return [...splitter.push(text), ...splitter.end()].map(parsePacket).filter(Boolean);
}

export const chatBody = (over = {}) => ({
  model: 'ruva-v5',
  mode: 'agent',
  thinking: 'standard',
  contextLength: 'auto',
  speed: 'balanced',
  responseStyle: 'balanced',
  sources: {},
  messages: [{ role: 'user', content: 'Plan a small garden.' }],
  attachments: [],
  stream: true,
  turnstileToken: '',
  ...over,
});

/**
 * A desktop window's proof key: a one-time verifier it keeps and the S256
 * challenge that goes with its sign-in start.
 */
export function proofKey() {
  const verifier = randomBytes(32).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

// Signs in through the Google stand-in the way a browser does: follows the
// redirects by hand and keeps the cookies. Answers the last response. A
// desktop sign-in carries `challenge` (a window's proof key).
export async function signIn(c, google, profile, { returnTo = '/', surface, challenge } = {}) {
  if (profile) google.setProfile(profile);
  const q = new URLSearchParams({ return_to: returnTo });
  if (surface) q.set('surface', surface);
  if (challenge) {
    q.set('code_challenge', challenge);
    q.set('code_challenge_method', 'S256');
  }
  const start = await c.request(`/api/auth/google?${q}`);
  if (start.status !== 302) throw new Error(`sign-in start answered ${start.status}`);
  const consent = await fetch(start.headers.get('location'), { redirect: 'manual' });
  const callback = new URL(consent.headers.get('location'));
  return c.request(callback.pathname + callback.search);
}

/** The deep link (as written) on the page that ends a desktop sign-in in the user's browser. */
export function deepLinkOf(html) {
  return /href="(corvix:\/\/auth\/callback\?[^"]+)"/.exec(html)[1].replaceAll('&amp;', '&');
}

export function googleEnv(google) {
  return {
    CORVIX_GOOGLE_CLIENT_ID: google.clientId,
    CORVIX_GOOGLE_CLIENT_SECRET: google.clientSecret,
    CORVIX_GOOGLE_AUTH_URL: google.authUrl,
    CORVIX_GOOGLE_TOKEN_URL: google.tokenUrl,
    CORVIX_GOOGLE_USERINFO_URL: google.userinfoUrl,
  };
}
