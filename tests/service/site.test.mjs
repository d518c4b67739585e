// The site at the web origin: every path outside /api/ goes through the site
// store's lookup (a built site folder here, with the same rules as the
// built-in table), answered with its content type, HEAD and byte ranges; and
// the downloads, streamed from disk with HEAD, ranges and validators.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startService } from './support/service.mjs';

const INDEX = '<!doctype html><html><head><title>Workspace</title></head><body>workspace</body></html>';
const PRICING = '<!doctype html><html><head><title>Pricing</title></head><body>pricing</body></html>';
// An EBML head naming the "webm" document type, then filler in which every
// byte differs from its neighbours (a range from the wrong place shows).
const filmOf = (size) => Buffer.concat([
  Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x82, 0x84]), Buffer.from('webm'),
  Buffer.from(Array.from({ length: size - 12 }, (_, i) => (i * 7 + Math.floor(i / 251)) % 256)),
]);
const FILM = filmOf(1004);
// Large enough for the lookup's own mapping and for many socket writes.
const LONG_FILM = filmOf(3 * 1024 * 1024 + 5);

// A package of the downloads folder, and one far larger than the service
// should ever hold in memory (sparse: it takes no disk space).
const PACKAGE = Buffer.from(Array.from({ length: 300_000 }, (_, i) => i % 251));
const HUGE_BYTES = 512 * 1024 * 1024;

let svc, dir, outside, downloads;
before(async () => {
  downloads = mkdtempSync(path.join(tmpdir(), 'corvix-downloads-'));
  writeFileSync(path.join(downloads, 'corvix-1.0.0.AppImage'), PACKAGE);
  writeFileSync(path.join(downloads, 'huge.bin'), '');
  truncateSync(path.join(downloads, 'huge.bin'), HUGE_BYTES);
  writeFileSync(path.join(downloads, '.hidden'), 'no');
  dir = mkdtempSync(path.join(tmpdir(), 'corvix-site-'));
  outside = mkdtempSync(path.join(tmpdir(), 'corvix-outside-'));
  writeFileSync(path.join(outside, 'secret.txt'), 'do not serve');
  mkdirSync(path.join(dir, 'pricing'));
  mkdirSync(path.join(dir, 'assets'));
  writeFileSync(path.join(dir, 'index.html'), INDEX);
  writeFileSync(path.join(dir, 'pricing', 'index.html'), PRICING);
  writeFileSync(path.join(dir, 'assets', 'app.js'), 'console.log(1);');
  writeFileSync(path.join(dir, 'assets', 'orb.svg'), '<svg xmlns="http://www.w3.org/2000/svg"></svg>');
  writeFileSync(path.join(dir, 'assets', 'film.webm'), FILM);
  writeFileSync(path.join(dir, 'assets', 'long.webm'), LONG_FILM);
  writeFileSync(path.join(dir, 'site.webmanifest'), '{"name":"x"}');
  svc = await startService({ env: { CORVIX_SITE_DIR: dir, CORVIX_DOWNLOADS_DIR: downloads } });
});
after(async () => {
  await svc.close();
  rmSync(downloads, { recursive: true, force: true });
  rmSync(dir, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

describe('site lookup', () => {
  const rows = [
    { path: '/', body: INDEX, type: 'text/html' },
    { path: '/pricing', body: PRICING, type: 'text/html' },
    { path: '/pricing/', body: PRICING, type: 'text/html' },
    { path: '/pricing/index.html', body: PRICING, type: 'text/html' },
    { path: '/pri%63ing/', body: PRICING, type: 'text/html' },
    { path: '/Pricing/', body: INDEX, type: 'text/html' },
    { path: '/nope', body: INDEX, type: 'text/html' },
    { path: '/assets/app.js', body: 'console.log(1);', type: 'text/javascript' },
    { path: '/assets/orb.svg', type: 'image/svg+xml' },
    { path: '/site.webmanifest', type: 'text/html' },
    { path: '/assets/film.webm', type: 'video/webm' },
  ];
  for (const r of rows) {
    test(`${r.path} answers ${r.type}`, async () => {
      const res = await fetch(svc.origin + r.path);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('content-type'), r.type);
      const text = await res.text();
      if (r.body) assert.equal(text, r.body);
    });
  }

  test('a path that climbs out of the folder never reads outside it', async () => {
    const rel = path.relative(dir, path.join(outside, 'secret.txt'));
    for (const p of [`/${rel}`, `/%2e%2e/${path.basename(outside)}/secret.txt`, `/..%5c${path.basename(outside)}%5csecret.txt`]) {
      const res = await fetch(svc.origin + p);
      const text = await res.text();
      assert.ok(!text.includes('do not serve'), p);
    }
  });

  test('a path holding an encoded NUL names no file', async () => {
    // Neither the file before the NUL nor the fallback page, typed by what follows it.
    for (const p of ['/assets/app.js%00.svg', '/pricing%00/', '/%00']) {
      const res = await fetch(svc.origin + p);
      assert.equal(res.status, 404, p);
      assert.equal(await res.text(), 'Not found.\n', p);
    }
  });

  test('HEAD gives the headers of GET and no body', async () => {
    const res = await fetch(`${svc.origin}/pricing/`, { method: 'HEAD' });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-length'), String(Buffer.byteLength(PRICING)));
    assert.equal(await res.text(), '');
  });

  test('byte ranges for films', async () => {
    const cases = [
      { range: 'bytes=0-3', status: 206, content: 'bytes 0-3/1004', body: FILM.subarray(0, 4) },
      { range: 'bytes=1000-', status: 206, content: 'bytes 1000-1003/1004', body: FILM.subarray(1000) },
      { range: 'bytes=-10', status: 206, content: 'bytes 994-1003/1004', body: FILM.subarray(994) },
      { range: 'bytes=10-13', status: 206, content: 'bytes 10-13/1004', body: FILM.subarray(10, 14) },
      { range: 'bytes=2000-', status: 416, content: 'bytes */1004' },
      { range: 'bytes=0-1,4-5', status: 416, content: 'bytes */1004' },
    ];
    for (const c of cases) {
      const res = await fetch(`${svc.origin}/assets/film.webm`, { headers: { range: c.range } });
      assert.equal(res.status, c.status, c.range);
      assert.equal(res.headers.get('content-range'), c.content, c.range);
      const body = Buffer.from(await res.arrayBuffer());
      if (c.body) assert.deepEqual(body, c.body, c.range);
    }
  });

  test('a film of megabytes comes byte for byte, whole, in ranges and as HEAD', async () => {
    const size = LONG_FILM.length;
    const cases = [
      { method: 'GET', status: 200, body: LONG_FILM },
      { method: 'GET', range: 'bytes=2097150-2097153', status: 206, body: LONG_FILM.subarray(2097150, 2097154) },
      { method: 'GET', range: `bytes=1-`, status: 206, body: LONG_FILM.subarray(1) },
      { method: 'HEAD', status: 200, length: size, body: Buffer.alloc(0) },
      { method: 'HEAD', range: 'bytes=-100', status: 206, length: 100, body: Buffer.alloc(0) },
    ];
    for (const c of cases) {
      const what = `${c.method} ${c.range ?? 'whole'}`;
      const res = await fetch(`${svc.origin}/assets/long.webm`, { method: c.method, headers: c.range ? { range: c.range } : {} });
      assert.equal(res.status, c.status, what);
      assert.equal(res.headers.get('content-length'), String(c.length ?? c.body.length), what);
      assert.ok(Buffer.from(await res.arrayBuffer()).equals(c.body), what);
    }
  });

  test('other methods on site paths are refused', async () => {
    const res = await fetch(`${svc.origin}/pricing/`, { method: 'POST', body: 'x' });
    assert.equal(res.status, 405);
  });
});

describe('downloads', () => {
  const url = (name) => `${svc.origin}/downloads/${name}`;
  const peakKiB = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${svc.child.pid}/status`, 'utf8'))[1]);

  test('a package comes whole with its length, a strong tag and a download name', async () => {
    const res = await fetch(url('corvix-1.0.0.AppImage'));
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-length'), String(PACKAGE.length));
    assert.equal(res.headers.get('content-type'), 'application/vnd.appimage');
    assert.equal(res.headers.get('content-disposition'), 'attachment; filename="corvix-1.0.0.AppImage"');
    assert.equal(res.headers.get('accept-ranges'), 'bytes');
    assert.match(res.headers.get('etag'), /^"[^"]+"$/, 'a strong tag');
    assert.ok(Buffer.from(await res.arrayBuffer()).equals(PACKAGE));

    const head = await fetch(url('corvix-1.0.0.AppImage'), { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get('content-length'), String(PACKAGE.length));
    assert.equal(head.headers.get('etag'), res.headers.get('etag'));
    assert.equal((await head.arrayBuffer()).byteLength, 0);
  });

  test('ranges and validators', async () => {
    const etag = (await fetch(url('corvix-1.0.0.AppImage'), { method: 'HEAD' })).headers.get('etag');
    const size = PACKAGE.length;
    const rows = [
      { headers: { range: 'bytes=0-9' }, status: 206, range: `bytes 0-9/${size}`, body: PACKAGE.subarray(0, 10) },
      { headers: { range: 'bytes=-5' }, status: 206, range: `bytes ${size - 5}-${size - 1}/${size}`, body: PACKAGE.subarray(size - 5) },
      { headers: { range: `bytes=${size}-` }, status: 416, range: `bytes */${size}` },
      { headers: { range: 'bytes=100-199', 'if-range': etag }, status: 206, body: PACKAGE.subarray(100, 200) },
      { headers: { range: 'bytes=100-199', 'if-range': '"another"' }, status: 200, body: PACKAGE },
      { headers: { 'if-none-match': etag }, status: 304, body: Buffer.alloc(0) },
      { headers: { 'if-none-match': '"another"' }, status: 200, body: PACKAGE },
    ];
    for (const r of rows) {
      const res = await fetch(url('corvix-1.0.0.AppImage'), { headers: r.headers });
      const what = JSON.stringify(r.headers);
      assert.equal(res.status, r.status, what);
      if (r.range) assert.equal(res.headers.get('content-range'), r.range, what);
      const body = Buffer.from(await res.arrayBuffer());
      if (r.body) assert.ok(body.equals(r.body), `${what}: ${body.length} bytes`);
    }
  });

  test('a package far larger than memory streams from disk', async () => {
    const before = peakKiB();
    const head = await fetch(url('huge.bin'), { method: 'HEAD' });
    assert.equal(head.headers.get('content-length'), String(HUGE_BYTES));
    const res = await fetch(url('huge.bin'));
    let received = 0;
    for await (const piece of res.body) received += piece.length;
    assert.equal(received, HUGE_BYTES);
    const grown = peakKiB() - before;
    assert.ok(grown < 64 * 1024, `the service's peak memory grew by ${grown} KiB`);
  });

  test('names that are not plain file names are not served', async () => {
    for (const name of ['.hidden', '..%2f..%2fetc%2fpasswd', 'nope.bin', '%00x', 'a%20b']) {
      const res = await fetch(url(name));
      assert.equal(res.status, 404, name);
      assert.equal((await res.json()).error, 'No such download.');
    }
  });
});
