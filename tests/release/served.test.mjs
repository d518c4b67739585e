// The release folder served by the service under /downloads/: every file the
// checksum list names arrives with its digest, whole and in byte ranges put
// back together, and HEAD tells its size; so do the files of the package
// repositories in their folders, and nothing else.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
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

test('headers: the manifest digest as entity tag, the type of each kind, offered as an attachment', async () => {
  const types = { deb: 'application/vnd.debian.binary-package', rpm: 'application/x-rpm',
    exe: 'application/vnd.microsoft.portable-executable', msi: 'application/x-msi' };
  for (const { file, sha256: digest } of manifest.files) {
    const response = await fetch(`${service.origin}/downloads/${file}`, { method: 'HEAD' });
    assert.equal(response.headers.get('etag'), `"${digest}"`, file);
    assert.equal(response.headers.get('content-type'), types[file.split('.').pop()], file);
    assert.equal(response.headers.get('content-disposition'), `attachment; filename="${file}"`, file);
    const again = await download(file, { 'if-none-match': `"${digest}"` });
    assert.equal(again.status, 304, `${file} unchanged`);
  }
  const list = await fetch(`${service.origin}/downloads/SHA256SUMS.txt`, { method: 'HEAD' });
  assert.deepEqual([list.headers.get('etag'), list.headers.get('content-type')],
    [`"${manifest.checksums_sha256}"`, 'text/plain; charset=utf-8']);
  const json = await download('release.json');
  assert.equal(json.headers.get('content-type'), 'application/json');
  assert.deepEqual(await json.json(), manifest);
});

test('the package repositories\' files download whole, in a range, with a validator', async () => {
  const files = ['corvix-archive-keyring.asc', 'corvix-archive-keyring.gpg'];
  for (const folder of ['apt', 'rpm', 'rpm/repodata']) {
    for (const entry of await readdir(path.join(dir, folder), { withFileTypes: true })) {
      if (entry.isFile()) files.push(`${folder}/${entry.name}`);
    }
  }
  assert.ok(files.includes('apt/InRelease') && files.includes('rpm/repodata/repomd.xml'), files.join(' '));
  for (const file of files) {
    const bytes = await readFile(path.join(dir, file));
    const whole = await download(file);
    assert.equal(whole.status, 200, file);
    assert.equal(sha256(Buffer.from(await whole.arrayBuffer())), sha256(bytes), file);
    const tag = whole.headers.get('etag');
    assert.match(tag ?? '', /^"[^"]+"$/, file);
    assert.equal((await download(file, { 'if-none-match': tag })).status, 304, file);
    const start = bytes.length >> 1;
    const part = await download(file, { range: `bytes=${start}-` });
    assert.equal(part.status, 206, file);
    assert.ok(Buffer.from(await part.arrayBuffer()).equals(bytes.subarray(start)), file);
  }
});

test('nothing outside the release folder, not even through a link in it', async () => {
  const root = await mkdtemp(path.join(tmpdir(), 'corvix-downloads-'));
  const folder = path.join(root, 'release');
  await mkdir(folder);
  await writeFile(path.join(root, 'secret.txt'), 'outside');
  await writeFile(path.join(folder, 'inside.txt'), 'inside');
  await symlink(path.join(root, 'secret.txt'), path.join(folder, 'outside.txt'));
  await symlink('inside.txt', path.join(folder, 'alias.txt'));
  await mkdir(path.join(folder, 'apt'));
  await mkdir(path.join(folder, 'rpm', 'repodata'), { recursive: true });
  await mkdir(path.join(folder, 'other'));
  await writeFile(path.join(folder, 'apt', 'InRelease'), 'signed');
  await writeFile(path.join(folder, 'rpm', 'repodata', 'repomd.xml'), '<repomd/>');
  await writeFile(path.join(folder, 'other', 'file.txt'), 'not a repository');
  await mkdir(path.join(folder, 'rpm', 'repodata', 'deeper'));
  await writeFile(path.join(folder, 'rpm', 'repodata', 'deeper', 'repomd.xml'), '<deeper/>');
  await symlink(path.join(root, 'secret.txt'), path.join(folder, 'apt', 'outside.txt'));
  await symlink(root, path.join(folder, 'winget'));
  const own = await launchService({ label: 'downloads', env: { CORVIX_DOWNLOADS_DIR: folder, CORVIX_ACCESS_LOG: '0' } });
  try {
    const rows = [
      // [path under /downloads/, status, body]
      ['inside.txt', 200, 'inside'],
      ['alias.txt', 200, 'inside'],
      ['outside.txt', 404, null],
      ['..%2Fsecret.txt', 404, null],
      ['.hidden', 404, null],
      ['missing.deb', 404, null],
      ['apt/InRelease', 200, 'signed'],
      ['rpm/repodata/repomd.xml', 200, '<repomd/>'],
      ['apt/outside.txt', 404, null],
      ['apt/..%2Fsecret.txt', 404, null],
      ['apt/..%2F..%2Fsecret.txt', 404, null],
      ['apt/.hidden', 404, null],
      ['winget/secret.txt', 404, null],
    ];
    // A folder is not listed, and the files of other or deeper folders are not
    // served (those paths are the site's, which has no such page).
    const unserved = [['apt/', 'InRelease'], ['other/file.txt', 'not a repository'], ['rpm/repodata/deeper/repomd.xml', '<deeper/>']];
    for (const [name, text] of unserved) {
      assert.ok(!(await (await fetch(`${own.origin}/downloads/${name}`)).text()).includes(text), name);
    }
    for (const [name, status, body] of rows) {
      const response = await fetch(`${own.origin}/downloads/${name}`);
      assert.equal(response.status, status, name);
      if (body !== null) assert.equal(await response.text(), body, name);
    }
  } finally {
    await own.close();
    await rm(root, { recursive: true, force: true });
  }
});
