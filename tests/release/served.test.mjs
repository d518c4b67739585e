// The release folder served by the service under /downloads/: every file the
// checksum list names arrives with its digest, whole and in byte ranges put
// back together, and HEAD tells its size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchService } from '../support/service.mjs';
import { releaseFolder } from './support.mjs';

const { dir, manifest } = releaseFolder();
const sha256 = (data) => createHash('sha256').update(data).digest('hex');
let service;

// "<digest>  <file>" lines of the checksum list.
async function checksums() {
  const text = await readFile(path.join(dir, 'SHA256SUMS.txt'), 'utf8');
  return text.trimEnd().split('\n').map((line) => {
    const [digest, file] = line.split('  ');
    return { digest, file };
  });
}

const download = (file, headers = {}) => fetch(`${service.origin}/downloads/${file}`, { headers });

before(async () => {
  service = await launchService({ label: 'release', env: { CORVIX_DOWNLOADS_DIR: dir, CORVIX_ACCESS_LOG: '0' } });
});
after(() => service?.close());

test('the checksum list names every package of the manifest', async () => {
  assert.deepEqual((await checksums()).map((c) => c.file), manifest.files.map((f) => f.file));
  assert.ok(manifest.files.some((f) => f.file.endsWith('.deb')), 'at least the Linux packages');
});

test('every file downloads whole with its digest and size', async () => {
  for (const { digest, file } of await checksums()) {
    const response = await download(file);
    assert.equal(response.status, 200, file);
    const body = Buffer.from(await response.arrayBuffer());
    assert.equal(sha256(body), digest, file);
    const head = await fetch(`${service.origin}/downloads/${file}`, { method: 'HEAD' });
    assert.equal(Number(head.headers.get('content-length')), body.length, `HEAD ${file}`);
  }
  const list = await download('SHA256SUMS.txt');
  assert.equal(sha256(Buffer.from(await list.arrayBuffer())), manifest.checksums_sha256);
});

test('every file put together from byte ranges has its digest', async () => {
  for (const { digest, file } of await checksums()) {
    const { size } = manifest.files.find((f) => f.file === file);
    // Three ranges of uneven length, the last one open-ended, as a resumed download asks.
    const cuts = [0, Math.floor(size / 3), Math.floor(size / 3) + Math.floor(size / 5) + 1];
    const parts = [];
    for (const [i, start] of cuts.entries()) {
      const end = i + 1 < cuts.length ? `${cuts[i + 1] - 1}` : '';
      const response = await download(file, { range: `bytes=${start}-${end}` });
      assert.equal(response.status, 206, `${file} bytes=${start}-${end}`);
      assert.equal(response.headers.get('content-range'), `bytes ${start}-${end || size - 1}/${size}`);
      parts.push(Buffer.from(await response.arrayBuffer()));
    }
    assert.equal(sha256(Buffer.concat(parts)), digest, file);
  }
});
