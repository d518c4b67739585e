// A loopback stand-in for the service, for the client's browser tests: it
// serves a built site folder and answers the /api/ calls the workspace makes.
// Each test sets the answers it needs (a failing runtime, a chat answer with a
// given status, a stream that breaks) through the returned control object.
import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webm': 'video/webm',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
};

export const DEFAULT_RUNTIME = Object.freeze({
  configured: true,
  testMode: true,
  defaultModel: 'ruva-v5',
  models: ['ruva-v5'],
  keySource: 'test',
  auth: { googleConfigured: true },
});

export const SIGNED_OUT = Object.freeze({ authenticated: false, googleConfigured: true, user: null });

/** A stream of "token" packets separated by two bare line feeds. */
export function tokenStream(pieces, { meta } = {}) {
  const packets = [];
  if (meta) packets.push(`event: meta\ndata: ${JSON.stringify(meta)}\n\n`);
  for (const piece of pieces) packets.push(`event: token\ndata: ${JSON.stringify(piece)}\n\n`);
  packets.push('data: [DONE]\n\n');
  return packets;
}

function sendJson(res, status, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store', ...headers });
  res.end(JSON.stringify(body));
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Chat answer helpers. Each returns a handler `(req, res, body)` for `control.chat`.
 */
export const chatAnswers = {
  /** A success answer streaming `pieces`, with optional headers and delay per packet. */
  stream(pieces, { headers = {}, delayMs = 0, meta } = {}) {
    return async (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store', ...headers });
      for (const packet of tokenStream(pieces, { meta })) {
        if (res.destroyed) return;
        res.write(packet);
        if (delayMs) await wait(delayMs);
      }
      res.end();
    };
  },
  /** Raw packets written as they are. */
  raw(packets, { headers = {}, delayMs = 0 } = {}) {
    return async (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', ...headers });
      for (const packet of packets) {
        if (res.destroyed) return;
        res.write(packet);
        if (delayMs) await wait(delayMs);
      }
      res.end();
    };
  },
  /** An error answer with a JSON (or raw text) body. */
  status(code, body = {}) {
    return (req, res) => {
      if (typeof body === 'string') {
        res.writeHead(code, { 'Content-Type': 'text/plain' });
        res.end(body);
      } else sendJson(res, code, body);
    };
  },
  /** Streams one piece then never ends until the client goes away. */
  hang(first = 'Working on it') {
    return (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.write(`event: token\ndata: ${JSON.stringify(first)}\n\n`);
    };
  },
  /** Streams one piece, then cuts the connection. */
  broken(first = 'Partial answer') {
    return (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.write(`event: token\ndata: ${JSON.stringify(first)}\n\n`);
      setTimeout(() => res.socket.destroy(), 50);
    };
  },
};

/**
 * Starts the stand-in on 127.0.0.1 with a port picked by the system.
 * @param {{ siteDir: string }} options
 */
export async function startStandIn({ siteDir: folder }) {
  const siteDir = path.resolve(folder);
  const control = {
    runtime: (req, res) => sendJson(res, 200, DEFAULT_RUNTIME),
    session: (req, res) => sendJson(res, 200, SIGNED_OUT),
    chat: chatAnswers.stream(['Hello', ' from', ' the', ' stand-in.']),
    /** Every chat request body, parsed, in arrival order. */
    chatRequests: [],
    /** Every analytics payload posted straight to the service. */
    analytics: [],
    reset() {
      this.runtime = (req, res) => sendJson(res, 200, DEFAULT_RUNTIME);
      this.session = (req, res) => sendJson(res, 200, SIGNED_OUT);
      this.chat = chatAnswers.stream(['Hello', ' from', ' the', ' stand-in.']);
      this.chatRequests = [];
      this.analytics = [];
    },
  };

  async function serveFile(res, pathname) {
    let file = path.join(siteDir, decodeURIComponent(pathname));
    if (!file.startsWith(siteDir)) {
      res.writeHead(404).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      const data = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  }

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    try {
      if (url.pathname === '/api/runtime') return await control.runtime(req, res);
      if (url.pathname === '/api/auth/session') return await control.session(req, res, url);
      if (url.pathname === '/api/chat' && req.method === 'POST') {
        const text = await readBody(req);
        let body = null;
        try {
          body = JSON.parse(text);
        } catch {
          body = { unparsable: text };
        }
        control.chatRequests.push(body);
        return await control.chat(req, res, body);
      }
      if (url.pathname === '/api/analytics' || url.pathname === '/api/analytics/events') {
        const text = await readBody(req);
        try {
          control.analytics.push(JSON.parse(text));
        } catch {
          control.analytics.push({ unparsable: text });
        }
        return sendJson(res, 200, { ok: true });
      }
      if (url.pathname.startsWith('/api/')) return sendJson(res, 404, { error: 'Not found' });
      return await serveFile(res, url.pathname);
    } catch (error) {
      if (!res.headersSent) sendJson(res, 500, { error: String(error && error.message) });
      else res.destroy();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    control,
    async close() {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
