// The one loopback stand-in of the service for the browser suites: it serves
// a built site folder (plus fixture pages a test adds) and answers /api/ and
// /downloads/ calls from a route table that each test sets, recording every API request.
// Routes given at start are the defaults that reset() restores before each
// test. Binds 127.0.0.1 on a port the system picks.
import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { waitFor } from './wait.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webm': 'video/webm',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
};

// Paths the service answers itself (not from the site folder): the API and the
// release folder.
const SERVICE_PATHS = ['/api/', '/downloads/'];

/** What an API call gets when no route names it: the service's answer to an unknown path. */
const NOT_FOUND = Object.freeze({ status: 404, json: { error: 'Not found' } });

/**
 * @typedef {{ method: string, path: string, search: string, headers: http.IncomingHttpHeaders,
 *             body: string, json: any }} RecordedRequest
 * @typedef {{ status?: number, json?: unknown, body?: string, headers?: Record<string, string> }} Answer
 * @typedef {(request: RecordedRequest, res: http.ServerResponse) => Answer | void | Promise<Answer | void>} Responder
 *   a responder that returns nothing has answered through `res` itself (a stream, a cut connection)
 * @typedef {Answer | Answer[] | Responder} Handler an answer, answers used in turn (the last repeats), or a responder
 */

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function parseJson(text) {
  try {
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

function send(res, answer) {
  const headers = { 'cache-control': 'no-store', ...(answer.headers || {}) };
  let payload = answer.body ?? '';
  if (answer.json !== undefined) {
    headers['content-type'] = 'application/json';
    payload = JSON.stringify(answer.json);
  }
  res.writeHead(answer.status ?? 200, headers);
  res.end(payload);
}

/**
 * @param {{ siteDir: string, routes?: Record<string, Handler> }} options
 *   routes: the default answers, by "METHOD /api/path"
 */
export async function startStandIn({ siteDir, routes: defaults = {} }) {
  const root = path.resolve(siteDir);
  /** @type {Map<string, Handler>} */
  const routes = new Map();
  /** @type {Map<string, string>} */
  const pages = new Map();
  /** @type {RecordedRequest[]} */
  const requests = [];

  async function answerApi(req, res, url) {
    const body = await readBody(req);
    /** @type {RecordedRequest} */
    const record = { method: req.method, path: url.pathname, search: url.search, headers: req.headers, body, json: parseJson(body) };
    requests.push(record);
    const handler = routes.get(`${req.method} ${url.pathname}`) ?? NOT_FOUND;
    let answer = handler;
    if (typeof handler === 'function') answer = await handler(record, res);
    else if (Array.isArray(handler)) answer = handler.length > 1 ? handler.shift() : handler[0];
    if (answer) send(res, answer);
  }

  async function serveFile(req, res, url) {
    if (pages.has(url.pathname)) {
      send(res, { headers: { 'content-type': TYPES['.html'] }, body: pages.get(url.pathname) });
      return;
    }
    let file;
    try {
      file = path.join(root, decodeURIComponent(url.pathname));
    } catch {
      send(res, { status: 400, body: 'bad path' });
      return;
    }
    if (file !== root && !file.startsWith(root + path.sep)) {
      send(res, { status: 404, body: 'not found' });
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      const data = await readFile(file);
      res.writeHead(200, {
        'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
        'content-length': data.length,
        'cache-control': 'no-store',
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    } catch {
      send(res, { status: 404, headers: { 'content-type': 'text/plain' }, body: 'not found' });
    }
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const served = SERVICE_PATHS.some((prefix) => url.pathname.startsWith(prefix));
    const work = served ? answerApi(req, res, url) : serveFile(req, res, url);
    work.catch((error) => {
      if (!res.headersSent) send(res, { status: 500, json: { error: String(error && error.message) } });
      else res.destroy();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  const standIn = {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    /** Sets the answer for "METHOD /api/path". */
    route(key, handler) {
      routes.set(key, Array.isArray(handler) ? [...handler] : handler);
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
    waitForRequests(match, count = 1, timeout = 20000) {
      return waitFor(
        `${count} matching request(s)`,
        () => {
          const found = requests.filter(match);
          return found.length >= count && found;
        },
        { timeout, detail: () => `saw ${requests.map((r) => `${r.method} ${r.path}`).join(', ') || 'no API request'}` },
      );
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
    /** Back to the default routes, no fixture pages and no recorded requests. */
    reset() {
      routes.clear();
      for (const [key, handler] of Object.entries(defaults)) standIn.route(key, handler);
      pages.clear();
      requests.length = 0;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
  standIn.reset();
  return standIn;
}
