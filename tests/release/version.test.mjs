// The release command refuses, before building anything, a version that the
// published folder already has or that is older than the one published there;
// the folder is left as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { projectVersion } from './support.mjs';

const version = projectVersion();
const later = version.replace(/^\d+/, (major) => String(Number(major) + 1));

test('a version already published, or older than the published one, is refused unless forced', () => {
  const rows = [
    // [the version in the published folder, how the folder is named]
    [version, 'out'],
    [later, 'out'],
    [version, 'published'],
  ];
  for (const [had, how] of rows) {
    const folder = mkdtempSync(path.join(tmpdir(), 'corvix-published-'));
    try {
      const manifest = JSON.stringify({ version: had, files: [] });
      writeFileSync(path.join(folder, 'release.json'), manifest);
      const args = how === 'out' ? ['--out', folder] : ['--out', path.join(folder, 'new'), '--published', folder];
      const result = spawnSync('bash', ['tools/release.sh', ...args], { encoding: 'utf8', timeout: 60000 });
      assert.equal(result.status, 1, `${had} (${how}): ${result.stdout}${result.stderr}`);
      assert.match(result.stderr, new RegExp(`version ${version} is not newer than ${had}.*--force`), `${had} (${how})`);
      assert.deepEqual(readdirSync(folder), ['release.json'], 'the published folder is left as it was');
      assert.equal(readFileSync(path.join(folder, 'release.json'), 'utf8'), manifest);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }
});
