// Stand-in for Cloudflare Turnstile's server-side verification
// (POST /turnstile/v0/siteverify, form or JSON with secret, response and
// remoteip). Tokens: "pass-..." succeed once (a repeat is refused as
// "timeout-or-duplicate"), "wrong-action-..." succeed for another action,
// anything else fails. "down" answers 500.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { listen, readBody, runFromCommandLine, sendJson } from './common.mjs';

export const SECRET = 'standin-turnstile-secret';
export const SITE_KEY = '1x00000000000000000000AA';

export async function startTurnstileStandin({ port = 0, secret = SECRET } = {}) {
  const used = new Set();
  const calls = [];
  const standin = await listen(async (req, res) => {
    const url = new URL(req.url, 'http://standin');
    if (req.method === 'GET' && url.pathname === '/__calls') return sendJson(res, 200, calls);
    if (req.method !== 'POST' || url.pathname !== '/turnstile/v0/siteverify') return sendJson(res, 404, { error: 'not found' });
    const raw = await readBody(req);
    const form = (req.headers['content-type'] ?? '').includes('json') ? new URLSearchParams(JSON.parse(raw)) : new URLSearchParams(raw);
    const token = form.get('response') ?? '';
    calls.push({ token, remoteip: form.get('remoteip') });
    if (token === 'down') return sendJson(res, 500, { error: 'unavailable' });
    if (form.get('secret') !== secret) return sendJson(res, 200, { success: false, 'error-codes': ['invalid-input-secret'] });
    if (used.has(token)) return sendJson(res, 200, { success: false, 'error-codes': ['timeout-or-duplicate'] });
    used.add(token);
    if (token.startsWith('pass-'))
      return sendJson(res, 200, { success: true, challenge_ts: new Date().toISOString(), hostname: 'localhost', action: 'guest_chat', 'error-codes': [] });
    if (token.startsWith('wrong-action-'))
      return sendJson(res, 200, { success: true, hostname: 'localhost', action: 'login', 'error-codes': [] });
    return sendJson(res, 200, { success: false, 'error-codes': ['invalid-input-response'] });
  }, { port });
  return { ...standin, secret, siteKey: SITE_KEY, verifyUrl: `${standin.url}/turnstile/v0/siteverify`, calls };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runFromCommandLine(startTurnstileStandin);
