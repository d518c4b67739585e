// The Windows installers of the release, unpacked without running them: both
// are offered, each carries Microsoft's WebView2 loader byte for byte (never
// the tests' stand-in) with the SDK's licence, the same program and the
// runtime check; the test build is unsigned and its manifest says so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { releaseFolder, unpackInstaller, webview2Sdk, windowsInstallers } from './support.mjs';

const { dir, manifest } = releaseFolder();
const skipped = process.env.CORVIX_SKIP_WINDOWS === '1' && 'CORVIX_SKIP_WINDOWS=1 left the installers out';
const work = mkdtempSync(path.join(os.tmpdir(), 'corvix-release-windows-'));
test.after(() => rmSync(work, { recursive: true, force: true }));
const sdk = skipped ? '' : webview2Sdk();
const unpacked = skipped ? {}
  : Object.fromEntries(windowsInstallers.map((file) => [file, unpackInstaller(path.join(dir, file), work)]));

test('the manifest offers both installers and says they are unsigned', { skip: skipped }, () => {
  for (const file of windowsInstallers) assert.ok(manifest.files.some((entry) => entry.file === file), file);
  assert.equal(manifest.signed, false);
});

test("each installer carries Microsoft's loader and its licence, byte for byte", { skip: skipped }, () => {
  const loader = readFileSync(path.join(sdk, 'build/native/x64/WebView2Loader.dll'));
  const licence = readFileSync(path.join(sdk, 'LICENSE.txt'));
  for (const file of windowsInstallers) {
    const files = unpacked[file];
    assert.ok(readFileSync(files['WebView2Loader.dll']).equals(loader), `${file}: the SDK's loader`);
    assert.ok(readFileSync(files['WebView2-LICENSE.txt']).equals(licence), `${file}: the SDK's licence`);
  }
});

test('both installers carry the same programs; the NSIS one its uninstaller', { skip: skipped }, () => {
  const [nsis, msi] = windowsInstallers.map((file) => unpacked[file]);
  for (const name of ['corvix.exe', 'corvix-runtime-check.exe']) {
    assert.ok(readFileSync(nsis[name]).equals(readFileSync(msi[name])), name);
  }
  assert.ok(nsis['uninstall.exe'], 'uninstall.exe');
  assert.deepEqual(Object.keys(msi).sort(),
    ['WebView2-LICENSE.txt', 'WebView2Loader.dll', 'corvix-runtime-check.exe', 'corvix.exe']);
});

test('an unsigned release carries no signature', { skip: skipped }, () => {
  const result = (() => {
    try {
      return execFileSync('osslsigncode', ['verify', '-in', unpacked[windowsInstallers[0]]['corvix.exe']],
        { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
      return `${error.stdout}${error.stderr}`;
    }
  })();
  assert.match(result, /no signature/i);
});
