// The release's checksum list and manifest: what they list for the packages
// a release folder holds, and that `sha256sum -c` accepts the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { NOT_BUILT, parseReasons, writeRelease } from '../../tools/release/manifest.mjs';
import { PACKAGE_FILES } from '../../site/lib/packages.mjs';

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

test('a release folder: its packages listed with size and digest, the others with the reason', async () => {
  const dir = await mkdtemp(path.join(tmpdir(), 'corvix-release-'));
  try {
    const files = {
      'corvix-desktop-linux-x64.rpm': Buffer.from('rpm bytes'),
      'corvix-desktop-linux-x64.deb': Buffer.alloc(0),
      'corvix-desktop-windows-x64.exe': Buffer.from([0, 1, 2, 255]),
      'notes.txt': Buffer.from('not a package'),
    };
    for (const [name, data] of Object.entries(files)) await writeFile(path.join(dir, name), data);
    const manifest = await writeRelease({
      dir, version: '1.2.3', reasons: parseReasons(['corvix-desktop-linux-x64.AppImage=no tools']),
    });
    // Listed in the page's order, whatever order they were made in.
    const listed = ['corvix-desktop-windows-x64.exe', 'corvix-desktop-linux-x64.deb', 'corvix-desktop-linux-x64.rpm'];
    assert.deepEqual(manifest.files, listed.map((file) => ({ file, size: files[file].length, sha256: sha256(files[file]) })));
    assert.deepEqual(manifest.not_available, [
      { file: 'corvix-desktop-macos-universal.dmg', reason: NOT_BUILT },
      { file: 'corvix-desktop-windows-x64.msi', reason: NOT_BUILT },
      { file: 'corvix-desktop-linux-x64.AppImage', reason: 'no tools' },
    ]);
    assert.equal(manifest.version, '1.2.3');
    assert.equal(manifest.test_build, undefined, 'only a test build says so');
    assert.equal(manifest.signed, false, 'a release says when it is unsigned');
    assert.deepEqual(JSON.parse(await readFile(path.join(dir, 'release.json'), 'utf8')), manifest);

    const sums = await readFile(path.join(dir, 'SHA256SUMS.txt'));
    assert.equal(manifest.checksums, 'SHA256SUMS.txt');
    assert.deepEqual([manifest.checksums_size, manifest.checksums_sha256], [sums.length, sha256(sums)]);
    assert.deepEqual(sums.toString().trimEnd().split('\n').map((line) => line.split('  ')[1]), listed);
    assert.equal(execFileSync('sha256sum', ['-c', 'SHA256SUMS.txt'], { cwd: dir, encoding: 'utf8' }).match(/: OK$/gm).length, 3);

    const test = await writeRelease({ dir, version: '1.2.3', testBuild: true });
    assert.equal(test.test_build, true);
    const signed = await writeRelease({ dir, version: '1.2.3', signed: true });
    assert.equal(signed.signed, true);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});

test('reasons name only packages of the download page', () => {
  assert.deepEqual(parseReasons(['corvix-desktop-linux-x64.rpm', 'corvix-desktop-linux-x64.deb=a=b']),
    { 'corvix-desktop-linux-x64.rpm': NOT_BUILT, 'corvix-desktop-linux-x64.deb': 'a=b' });
  for (const bad of ['corvix.deb=x', '../corvix-desktop-linux-x64.deb=x', '']) {
    assert.throws(() => parseReasons([bad]), /not a package of the download page/, bad);
  }
  assert.equal(new Set(PACKAGE_FILES).size, 6);
});
