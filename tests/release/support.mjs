// What the release tests share: the release folder the test build made, its
// manifest, what the Linux packages must install, and the Windows installers'
// contents.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

/** The release folder (ctest names it), with its manifest. */
export function releaseFolder() {
  const dir = process.env.CORVIX_RELEASE_DIR;
  if (!dir || !existsSync(path.join(dir, 'release.json'))) {
    throw new Error('CORVIX_RELEASE_DIR must name a release folder (ctest runs release.build first)');
  }
  return { dir, manifest: JSON.parse(readFileSync(path.join(dir, 'release.json'), 'utf8')) };
}

export const identifier = process.env.CORVIX_APP_IDENTIFIER;

/** The one version of a release: the CMake project's (tests run from the source folder). */
export function projectVersion() {
  return readFileSync('CMakeLists.txt', 'utf8').match(/^project\(corvix VERSION ([0-9.]+)[ )]/m)[1];
}

/** Every file the Linux packages install, under /usr, with its permissions. */
export function linuxFiles() {
  return [
    ['/usr/bin/corvix', 0o755],
    [`/usr/share/applications/${identifier}.desktop`, 0o644],
    [`/usr/share/icons/hicolor/32x32/apps/${identifier}.png`, 0o644],
    [`/usr/share/icons/hicolor/128x128/apps/${identifier}.png`, 0o644],
    [`/usr/share/icons/hicolor/256x256/apps/${identifier}.png`, 0o644],
    [`/usr/share/icons/hicolor/512x512/apps/${identifier}.png`, 0o644],
    [`/usr/share/icons/hicolor/scalable/apps/${identifier}.svg`, 0o644],
    ['/usr/share/man/man1/corvix.1.gz', 0o644],
    ['/usr/share/doc/corvix/changelog.gz', 0o644],
    ['/usr/share/doc/corvix/copyright', 0o644],
  ];
}

/** Every file the service packages install, with its permissions. */
export function serviceFiles() {
  const docs = '/usr/share/doc/corvix-service';
  return [
    ['/usr/bin/corvix-service', 0o755],
    ['/etc/corvix/corvix.env', 0o600],
    ['/usr/lib/systemd/system/corvix@.service', 0o644],
    ['/usr/lib/sysusers.d/corvix.conf', 0o644],
    ['/usr/lib/tmpfiles.d/corvix.conf', 0o644],
    ['/usr/share/man/man1/corvix-service.1.gz', 0o644],
    ['/usr/share/lintian/overrides/corvix-service', 0o644],
    ...['changelog.gz', 'copyright', 'service.md', 'security.md', 'deploy.md', 'examples/corvix.env.example',
      'examples/nginx/corvix.conf'].map((file) => [`${docs}/${file}`, 0o644]),
  ];
}

/** A file's permissions as ls shows them: 0o755 -> "-rwxr-xr-x". */
export function modeText(mode) {
  const triple = (bits) => `${bits & 4 ? 'r' : '-'}${bits & 2 ? 'w' : '-'}${bits & 1 ? 'x' : '-'}`;
  return `-${triple(mode >> 6)}${triple(mode >> 3)}${triple(mode)}`;
}

/** Width and height of a PNG image, from its header. */
export function pngSize(data) {
  if (data.subarray(1, 4).toString('latin1') !== 'PNG') throw new Error('not a PNG image');
  return [data.readUInt32BE(16), data.readUInt32BE(20)];
}

/** The WebView2 SDK folder the build used (tools/windows/webview2-sdk.sh, pinned and checked). */
export function webview2Sdk() {
  return execFileSync('bash', ['tools/windows/webview2-sdk.sh'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
}

export const windowsInstallers = ['corvix-desktop-windows-x64.exe', 'corvix-desktop-windows-x64.msi'];

/**
 * Unpacks a Windows installer into a new folder under `into` and answers its
 * files by name: the NSIS installer with 7-Zip (which also writes out the
 * uninstaller the installer carries), the MSI with msiextract.
 */
export function unpackInstaller(file, into) {
  const out = mkdtempSync(path.join(into, 'unpacked-'));
  if (file.endsWith('.msi')) execFileSync('msiextract', ['-C', out, file], { stdio: 'ignore' });
  else execFileSync('7zz', ['x', '-y', `-o${out}`, file], { stdio: 'ignore' });
  const found = {};
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else found[entry.name] = full;
    }
  };
  walk(out);
  return found;
}
