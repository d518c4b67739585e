// What the stand-in of the service answers the workspace: the default routes
// of the client's calls (runtime, session, chat, analytics) and chat answers
// for each way a reply can go, as responders for the stand-in's route table.
import { setTimeout as sleep } from 'node:timers/promises';

const RUNTIME = Object.freeze({
  configured: true,
  testMode: true,
  defaultModel: 'ruva-v5',
  models: ['ruva-v5'],
  keySource: 'test',
  auth: { googleConfigured: true },
});

const SIGNED_OUT = Object.freeze({ authenticated: false, googleConfigured: true, user: null });

/** A stream of "token" packets separated by two bare line feeds, after an optional "meta" packet. */
function tokenStream(pieces, { meta } = {}) {
  const packets = [];
  if (meta) packets.push(`event: meta\ndata: ${JSON.stringify(meta)}\n\n`);
  for (const piece of pieces) packets.push(`event: token\ndata: ${JSON.stringify(piece)}\n\n`);
  packets.push('data: [DONE]\n\n');
  return packets;
}

/** Chat answers, each a handler for the stand-in's "POST /api/chat" route. */
export const chatAnswers = {
  /**
   * A success answer streaming `pieces`, with optional headers and delay per
   * packet; `pause: { before, until }` holds the packet of piece `before` back
   * until the promise `until` settles.
   */
  stream(pieces, { headers = {}, delayMs = 0, meta, pause } = {}) {
    const hold = pause && { at: pause.before + (meta ? 1 : 0), until: pause.until };
    return chatAnswers.raw(tokenStream(pieces, { meta }), { headers: { 'Cache-Control': 'no-store', ...headers }, delayMs, hold });
  },
  /** Raw packets written as they are; `hold: { at, until }` waits for `until` before packet `at`. */
  raw(packets, { headers = {}, delayMs = 0, hold } = {}) {
    return async (request, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', ...headers });
      for (const [index, packet] of packets.entries()) {
        if (hold && index === hold.at) await hold.until;
        if (res.destroyed) return;
        res.write(packet);
        if (delayMs) await sleep(delayMs);
      }
      res.end();
    };
  },
  /** An error answer with a JSON (or plain text) body. */
  status(code, body = {}) {
    return typeof body === 'string' ? { status: code, headers: { 'content-type': 'text/plain' }, body } : { status: code, json: body };
  },
  /** Streams one piece, then never ends until the client goes away. */
  hang(first = 'Working on it') {
    return (request, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.write(`event: token\ndata: ${JSON.stringify(first)}\n\n`);
    };
  },
  /** Streams one piece, then cuts the connection. */
  broken(first = 'Partial answer') {
    return (request, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.write(`event: token\ndata: ${JSON.stringify(first)}\n\n`);
      setTimeout(() => res.socket.destroy(), 50);
    };
  },
};

/** The stand-in's default routes for the workspace: a configured test runtime, signed out, a short reply. */
export const WORKSPACE_ROUTES = Object.freeze({
  'GET /api/runtime': { json: RUNTIME },
  'GET /api/auth/session': { json: SIGNED_OUT },
  'POST /api/chat': chatAnswers.stream(['Hello', ' from', ' the', ' stand-in.']),
  'POST /api/analytics': { json: { ok: true } },
  'POST /api/analytics/events': { json: { ok: true } },
});
