// A signed release: a throw-away certificate authority and code-signing
// certificate made for this test, the release command run in its test mode
// with them, and every Windows file checked with `osslsigncode verify`
// against that authority: both installers, the NSIS uninstaller and the
// programs inside. Microsoft's loader goes in as Microsoft signed it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { unpackInstaller, webview2Sdk, windowsInstallers } from './support.mjs';

const skip = process.env.CORVIX_SKIP_WINDOWS === '1' && 'CORVIX_SKIP_WINDOWS=1 leaves the installers out';
const work = mkdtempSync(path.join(os.tmpdir(), 'corvix-release-signed-'));
test.after(() => rmSync(work, { recursive: true, force: true }));

const certs = path.join(work, 'certs');
execFileSync('bash', ['tests/release/make-signing-cert.sh', certs]);
const password = readFileSync(path.join(certs, 'password'), 'utf8').trim();
const out = path.join(work, 'release');
const run = skip ? {} : spawnSync('bash', ['tools/release.sh', '--test-build', '--out', out], {
  encoding: 'utf8',
  maxBuffer: 64 << 20,
  env: { ...process.env, CORVIX_SIGN_PKCS12: path.join(certs, 'signer.p12'), CORVIX_SIGN_PASSWORD: password },
});

function verify(file) {
  const result = spawnSync('osslsigncode', ['verify', '-CAfile', path.join(certs, 'root.pem'), '-in', file], { encoding: 'utf8' });
  return { ok: result.status === 0 && /Succeeded/.test(result.stdout), text: `${result.stdout}${result.stderr}` };
}

test('the release command signs and says so, without showing the password', { skip }, () => {
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /Windows files signed/);
  assert.doesNotMatch(`${run.stdout}${run.stderr}`, new RegExp(password));
  const manifest = JSON.parse(readFileSync(path.join(out, 'release.json'), 'utf8'));
  assert.equal(manifest.signed, true);
});

test('every Windows file verifies against the test authority', { skip }, () => {
  const checked = [];
  for (const installer of windowsInstallers) {
    const file = path.join(out, installer);
    checked.push([installer, file]);
    const inside = unpackInstaller(file, work);
    for (const name of ['corvix.exe', 'corvix-runtime-check.exe', 'uninstall.exe']) {
      if (inside[name]) checked.push([`${installer}: ${name}`, inside[name]]);
    }
  }
  assert.equal(checked.length, 7, checked.map(([name]) => name).join(', '));
  for (const [name, file] of checked) {
    const { ok, text } = verify(file);
    assert.ok(ok, `${name}\n${text}`);
  }
});

test("Microsoft's loader is carried as it comes", { skip }, () => {
  const loader = readFileSync(path.join(webview2Sdk(), 'build/native/x64/WebView2Loader.dll'));
  for (const installer of windowsInstallers) {
    const inside = unpackInstaller(path.join(out, installer), work);
    assert.ok(readFileSync(inside['WebView2Loader.dll']).equals(loader), installer);
  }
});

test('a wrong password fails the signing instead of shipping unsigned files', { skip }, () => {
  const file = path.join(work, 'copy.exe');
  execFileSync('cp', [path.join(out, windowsInstallers[0]), file]);
  const result = spawnSync('bash', ['tools/windows/sign.sh', file], {
    encoding: 'utf8',
    env: { ...process.env, CORVIX_SIGN_PKCS12: path.join(certs, 'signer.p12'), CORVIX_SIGN_PASSWORD: 'wrong' },
  });
  assert.notEqual(result.status, 0);
  assert.match(result.stderr, /signing .* failed/);
});
