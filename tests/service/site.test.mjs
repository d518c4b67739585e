// The site at the web origin: every path outside /api/ goes through the site
// store's lookup (a built site folder here, with the same rules as the
// built-in table), answered with its content type, HEAD and byte ranges.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startService } from './support/service.mjs';

const INDEX = '<!doctype html><html><head><title>Workspace</title></head><body>workspace</body></html>';
const PRICING = '<!doctype html><html><head><title>Pricing</title></head><body>pricing</body></html>';
// An EBML head naming the "webm" document type, then filler: 1004 bytes.
const FILM = Buffer.concat([Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x82, 0x84]), Buffer.from('webm'), Buffer.alloc(992, 7)]);

let svc, dir, outside;
before(async () => {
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
  writeFileSync(path.join(dir, 'site.webmanifest'), '{"name":"x"}');
  svc = await startService({ env: { CORVIX_SITE_DIR: dir } });
});
after(async () => {
  await svc.close();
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

  test('HEAD gives the headers of GET and no body', async () => {
    const res = await fetch(`${svc.origin}/pricing/`, { method: 'HEAD' });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-length'), String(Buffer.byteLength(PRICING)));
    assert.equal(await res.text(), '');
  });

  test('byte ranges for films', async () => {
    const cases = [
      { range: 'bytes=0-3', status: 206, content: 'bytes 0-3/1004', length: 4 },
      { range: 'bytes=1000-', status: 206, content: 'bytes 1000-1003/1004', length: 4 },
      { range: 'bytes=-10', status: 206, content: 'bytes 994-1003/1004', length: 10 },
      { range: 'bytes=2000-', status: 416, content: 'bytes */1004' },
      { range: 'bytes=0-1,4-5', status: 416, content: 'bytes */1004' },
    ];
    for (const c of cases) {
      const res = await fetch(`${svc.origin}/assets/film.webm`, { headers: { range: c.range } });
      assert.equal(res.status, c.status, c.range);
      assert.equal(res.headers.get('content-range'), c.content, c.range);
      const body = Buffer.from(await res.arrayBuffer());
      if (c.length) assert.equal(body.length, c.length, c.range);
    }
  });

  test('other methods on site paths are refused', async () => {
    const res = await fetch(`${svc.origin}/pricing/`, { method: 'POST', body: 'x' });
    assert.equal(res.status, 405);
  });
});
