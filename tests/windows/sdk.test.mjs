// tools/windows/webview2-sdk.sh refuses what it cannot vouch for: a package
// file that is not the pinned one, a used file that differs from the
// package's own copy or is missing; without dotnet it says in one line what
// to do. Fixture: a folder laid out as NuGet unpacks the package, made from
// the checked cache (the package file linked, the used files copied).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { appendFileSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const script = path.resolve('tools/windows/webview2-sdk.sh');
const version = execFileSync('bash', [script, '--version'], { encoding: 'utf8' }).trim();
const nupkg = `microsoft.web.webview2.${version}.nupkg`;
const used = ['build/native/include/WebView2.h', 'build/native/x64/WebView2Loader.dll', 'LICENSE.txt'];
let cached;
let work;

before(() => {
  cached = execFileSync('bash', [script], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  work = mkdtempSync(path.join(os.tmpdir(), 'corvix-sdk-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

// A copy of the checked SDK folder, changed by `spoil`.
function sdkFolder(name, spoil = () => {}) {
  const dir = path.join(work, name);
  for (const file of used) {
    mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    copyFileSync(path.join(cached, file), path.join(dir, file));
  }
  symlinkSync(path.join(cached, nupkg), path.join(dir, nupkg));
  spoil(dir);
  return dir;
}

function run(env) {
  const result = spawnSync('bash', [script], { encoding: 'utf8', env: { ...process.env, ...env } });
  return { status: result.status, stdout: result.stdout.trim(), stderr: result.stderr.trim() };
}

test('a provided folder is used only when it is the pinned package, unchanged', () => {
  const rows = [
    { name: 'as packed', spoil: () => {}, error: null },
    { name: 'changed loader', spoil: (dir) => appendFileSync(path.join(dir, used[1]), 'x'), error: /WebView2Loader\.dll differs from the package's own copy/ },
    { name: 'changed header', spoil: (dir) => appendFileSync(path.join(dir, used[0]), '\n'), error: /WebView2\.h differs/ },
    { name: 'missing licence', spoil: (dir) => rmSync(path.join(dir, used[2])), error: /LICENSE\.txt is missing/ },
    {
      name: 'another package file',
      spoil: (dir) => { rmSync(path.join(dir, nupkg)); writeFileSync(path.join(dir, nupkg), 'not the package'); },
      error: /has SHA-512 [0-9a-f]{128}, not the pinned [0-9a-f]{128}: not used/,
    },
    { name: 'no package file', spoil: (dir) => rmSync(path.join(dir, nupkg)), error: /holds no microsoft\.web\.webview2/ },
  ];
  for (const row of rows) {
    const dir = sdkFolder(row.name.replaceAll(' ', '-'), row.spoil);
    const result = run({ CORVIX_WEBVIEW2_SDK: dir });
    if (row.error) {
      assert.equal(result.status, 1, row.name);
      assert.equal(result.stdout, '', `${row.name}: no folder printed`);
      assert.match(result.stderr, row.error, row.name);
    } else {
      assert.equal(result.status, 0, `${row.name}: ${result.stderr}`);
      assert.equal(result.stdout, dir, row.name);
    }
  }
});

test('without dotnet it says in one line what is missing and how to provide the folder', () => {
  // A PATH with the script's tools but no dotnet, and an empty cache.
  const bin = path.join(work, 'bin');
  mkdirSync(bin);
  for (const tool of ['bash', 'tr', 'cut', 'dirname', 'mkdir', 'sha512sum', 'unzip', 'cmp', 'rm', 'touch', 'mktemp', 'cat', 'flock']) {
    symlinkSync(execFileSync('bash', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).trim(), path.join(bin, tool));
  }
  const result = run({ PATH: bin, CORVIX_MINGW_DEPS: path.join(work, 'empty-cache') });
  assert.equal(result.status, 1);
  assert.equal(result.stderr.split('\n').length, 1, result.stderr);
  assert.match(result.stderr, /dotnet \(the \.NET SDK\) is missing: .*CORVIX_WEBVIEW2_SDK=DIR/);
});
