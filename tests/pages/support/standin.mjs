// A loopback stand-in for the service: serves the built site folder (plus any
// fixture pages a test adds) and answers /api/ calls from per-test handlers,
// recording every API request it receives. Binds 127.0.0.1 on a free port.

import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

/**
 * @typedef {{ method: string, path: string, search: string, headers: http.IncomingHttpHeaders,
 *             body: string, json: any }} RecordedRequest
 * @typedef {{ status?: number, json?: unknown, body?: string, headers?: Record<string, string> }} Answer
 * @typedef {Answer | Answer[] | ((req: RecordedRequest) => Answer | Promise<Answer>)} Handler
 */

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

/**
 * @param {{ siteDir: string }} options
 */
export async function startStandIn({ siteDir }) {
  /** @type {Map<string, Handler>} */
  const routes = new Map();
  /** @type {Map<string, string>} */
  const pages = new Map();
  /** @type {RecordedRequest[]} */
  const requests = [];
  const waiters = [];

  function notify() {
    for (const waiter of waiters.slice()) {
      const found = requests.filter(waiter.match);
      if (found.length >= waiter.count) {
        waiters.splice(waiters.indexOf(waiter), 1);
        clearTimeout(waiter.timer);
        waiter.resolve(found);
      }
    }
  }

  async function answerApi(req, res, url) {
    const body = await readBody(req);
    let json = null;
    try {
      json = body ? JSON.parse(body) : null;
    } catch {
      json = null;
    }
    /** @type {RecordedRequest} */
    const record = { method: req.method, path: url.pathname, search: url.search, headers: req.headers, body, json };
    requests.push(record);
    notify();
    const handler = routes.get(`${req.method} ${url.pathname}`);
    let answer = { status: 404, json: { error: 'Not found' } };
    if (typeof handler === 'function') answer = await handler(record);
    else if (Array.isArray(handler)) answer = handler.length > 1 ? handler.shift() : handler[0];
    else if (handler) answer = handler;
    const headers = { 'cache-control': 'no-store', ...(answer.headers || {}) };
    let payload = answer.body ?? '';
    if (answer.json !== undefined) {
      headers['content-type'] = 'application/json';
      payload = JSON.stringify(answer.json);
    }
    res.writeHead(answer.status ?? 200, headers);
    res.end(payload);
  }

  async function serveFile(res, url) {
    if (pages.has(url.pathname)) {
      res.writeHead(200, { 'content-type': TYPES['.html'], 'cache-control': 'no-store' });
      res.end(pages.get(url.pathname));
      return;
    }
    let file = path.join(siteDir, decodeURIComponent(url.pathname));
    if (!file.startsWith(siteDir)) {
      res.writeHead(400).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      const data = await readFile(file);
      res.writeHead(200, {
        'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
        'cache-control': 'no-store',
      });
      res.end(data);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
    }
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const work = url.pathname.startsWith('/api/') ? answerApi(req, res, url) : serveFile(res, url);
    work.catch(() => {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    origin,
    requests,
    /** Sets the answer for "METHOD /api/path": an answer, a list used in turn, or a function. */
    route(key, handler) {
      routes.set(key, handler);
    },
    /** Serves an HTML document at a path (fixture pages). */
    page(pathname, html) {
      pages.set(pathname, html);
    },
    /** API requests to a path, in arrival order. */
    calls(pathname) {
      return requests.filter((r) => r.path === pathname);
    },
    /**
     * Resolves with the matching requests once `count` of them have arrived.
     * @param {(r: RecordedRequest) => boolean} match
     */
    waitFor(match, count = 1, timeoutMs = 20000) {
      return new Promise((resolve, reject) => {
        const waiter = { match, count, resolve, timer: null };
        waiter.timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          reject(new Error(`timed out waiting for ${count} request(s); saw ${requests.map((r) => r.path).join(', ')}`));
        }, timeoutMs);
        waiters.push(waiter);
        notify();
      });
    },
    /**
     * An answer that waits until the test releases it, for checks made while a
     * request is in flight: route(key, held.handler), then held.release().
     * @param {Answer} answer
     */
    hold(answer) {
      let release;
      const released = new Promise((resolve) => (release = resolve));
      return { handler: () => released.then(() => answer), release: () => release() };
    },
    reset() {
      routes.clear();
      pages.clear();
      requests.length = 0;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
