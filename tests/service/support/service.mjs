// Starts the real corvix-service on 127.0.0.1 with a port picked at run time
// and a fresh data folder, and gives tests small helpers around it: requests
// with a cookie jar, event-stream reading, and SQL reads of what was stored.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const BINARY = process.env.CORVIX_SERVICE_BIN;
if (!BINARY) throw new Error('CORVIX_SERVICE_BIN must name the corvix-service binary (ctest sets it)');

export async function startService({ env = {}, args = [], http = true, dataDir } = {}) {
  const dir = dataDir ?? mkdtempSync(path.join(tmpdir(), 'corvix-service-'));
  const child = spawn(BINARY, ['--listen', '127.0.0.1:0', '--data-dir', dir, ...(http ? ['--http'] : []), ...args], {
    env: { PATH: process.env.PATH, CORVIX_TEST_MODEL_INTERVAL_MS: '1', CORVIX_ACCESS_LOG: '0', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = /^listening on (\S+)$/.exec(line);
      if (m) resolve(m[1]);
    });
    exited.then(({ code }) => reject(new Error(`corvix-service exited (${code}) before listening:\n${stderr}`)));
  });
  return {
    url,
    dataDir: dir,
    child,
    exited,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const r = await exited;
      if (!dataDir) rmSync(dir, { recursive: true, force: true });
      return r;
    },
    // Reads rows from the service's database with the sqlite3 program.
    sql(query) {
      const out = execFileSync('sqlite3', ['-json', path.join(dir, 'corvix.db'), query], { encoding: 'utf8' });
      return out.trim() ? JSON.parse(out) : [];
    },
  };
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

// Splits an event-stream body exactly as the workspace client does: packets
// end at two bare line feeds; each packet's event and data lines.
export function parsePackets(text) {
  const packets = [];
  for (const raw of text.split('\n\n')) {
    if (!raw.trim()) continue;
    let event = 'message';
    const data = [];
    for (const line of raw.split('\n')) {
      if (line.startsWith('event:')) event = line.slice(6).trim();
      else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^\s+/, ''));
    }
    packets.push({ event, data: data.join('\n') });
  }
  return packets;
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

// Signs in through the Google stand-in the way a browser does: follows the
// redirects by hand and keeps the cookies. Answers the last response.
export async function signIn(c, google, profile, { returnTo = '/', surface } = {}) {
  if (profile) google.setProfile(profile);
  const q = new URLSearchParams({ return_to: returnTo });
  if (surface) q.set('surface', surface);
  const start = await c.request(`/api/auth/google?${q}`);
  if (start.status !== 302) throw new Error(`sign-in start answered ${start.status}`);
  const consent = await fetch(start.headers.get('location'), { redirect: 'manual' });
  const callback = new URL(consent.headers.get('location'));
  return c.request(callback.pathname + callback.search);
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
