// Generated inputs for every route of the service's table: JSON documents
// (well-formed, cut short, with hostile numbers, strings and member names the
// handlers read), query strings, and raw HTTP requests no client would send.
// A seeded generator makes every run reproducible: a failure names its seed.
import { execFileSync } from 'node:child_process';

/** A small, fast, seeded random source (mulberry32). */
export function randomSource(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return { next, int, pick: (list) => list[int(list.length)], chance: (p) => next() < p };
}

/** The route table as the service builds it: { method, path, item }. */
export function routeTable(printer) {
  return execFileSync(printer, { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => {
      const [method, route] = line.split(' ');
      const item = route.endsWith('{id}');
      return { method, path: item ? route.slice(0, -'{id}'.length) : route, item };
    });
}

// Members the handlers read, so generated objects reach past the first check.
const MEMBERS = [
  'model', 'mode', 'messages', 'role', 'content', 'attachments', 'dataUrl', 'text', 'size', 'kind', 'name', 'type',
  'stream', 'sources', 'turnstileToken', 'events', 'id', 'eventName', 'metadata', 'properties', 'path', 'referrer',
  'message', 'contact', 'website', 'siteKey', 'code', 'codeVerifier', 'dailyLimit', 'planId', 'billing', 'surface',
  'checkoutId', 'email', 'n', 'max_tokens', 'max_completion_tokens', 'stop', 'temperature', 'top_p',
  'presence_penalty', 'frequency_penalty', 'user', 'stream_options', 'include_usage', 'image_url', 'url',
];
const STRINGS = [
  '', 'user', 'assistant', 'system', 'ruva-v5', 'agent', 'code', 'swarm', 'tavin', 'gray-test', 'annual', 'monthly',
  'desktop', 'data:image/png;base64,AAAA', 'https://x.test/', '\u0000', '\ud800', '\u202e', '</script>', "'; DROP TABLE users; --",
  '%00', '../../etc/passwd', '\r\nSet-Cookie: x=1', 'é'.repeat(50),
];
const NUMBERS = [0, -0, 1, -1, 2.5, 1e300, -1e300, 9.3e18, 18446744073709551615, 1e-300, 2 ** 53, 4294967297];

function value(r, depth) {
  const roll = r.int(depth > 4 ? 6 : 9);
  switch (roll) {
    case 0: return null;
    case 1: return r.chance(0.5);
    case 2: return r.pick(NUMBERS);
    case 3: return r.pick(STRINGS);
    case 4: return 'x'.repeat(r.int(3000));
    case 5: return r.int(1000) - 500;
    case 6:
    case 7: {
      const out = {};
      for (let i = r.int(6); i > 0; i--) out[r.pick(MEMBERS)] = value(r, depth + 1);
      return out;
    }
    default: return Array.from({ length: r.int(5) }, () => value(r, depth + 1));
  }
}

/** One request body: JSON, JSON cut short or bent, or bytes that are no text at all. */
export function body(r) {
  const text = JSON.stringify(value(r, 0)) ?? 'null';
  switch (r.int(6)) {
    case 0: return text.slice(0, r.int(text.length + 1));
    case 1: return text.replace(/"/g, () => (r.chance(0.05) ? '\\' : '"'));
    case 2: return Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x22, 0x3a, 0xc3, 0x28, 0x7d]);
    default: return text;
  }
}

/** A query string of generated keys and values. */
export function query(r) {
  const pairs = [];
  for (let i = r.int(4); i > 0; i--) pairs.push([r.pick([...MEMBERS, 'return_to', 'scope', 'checkout_id', 'state']), String(r.pick(STRINGS))]);
  return pairs.length ? `?${new URLSearchParams(pairs)}` : '';
}

/** Raw requests that break HTTP itself, for `path`. */
export function rawRequests(path) {
  const h = 'Host: 127.0.0.1\r\n';
  return [
    `GET ${path} HTTP/1.1\r\n${h}Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello`,
    `POST ${path} HTTP/1.1\r\n${h}Content-Length: 99999999999999999999\r\n\r\n{}`,
    `POST ${path} HTTP/1.1\r\n${h}Content-Length: -1\r\n\r\n`,
    `POST ${path} HTTP/1.1\r\n${h}Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n`,
    `POST ${path} HTTP/1.1\r\n${h}Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n{}\r\n0\r\n\r\n`,
    `POST ${path} HTTP/1.1\r\n${h}Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n{}\r\n0\r\n\r\n`,
    `GET ${path} HTTP/9.9\r\n${h}\r\n`,
    `GET ${path}\u0000 HTTP/1.1\r\n${h}\r\n`,
    `GET ${path} HTTP/1.1\n${h.replace('\r\n', '\n')}\n`,
    `GET ${path} HTTP/1.1\r\n${h}X-Long: ${'a'.repeat(20000)}\r\n\r\n`,
    `GET ${path} HTTP/1.1\r\n${h}${'X-Many: 1\r\n'.repeat(2000)}\r\n`,
    `BREW ${path} HTTP/1.1\r\n${h}\r\n`,
    `GET ${path} HTTP/1.1\r\n${h}Range: bytes=${'0-1,'.repeat(500)}0-1\r\n\r\n`,
    `GET ${path} HTTP/1.1\r\n${h}Cookie: ${'corvix_session=a.b; '.repeat(500)}\r\n\r\n`,
  ];
}
