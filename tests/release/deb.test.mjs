// The .deb of the release, unpacked and checked: its control fields, exactly
// the files it should install (program, desktop entry with the scheme
// handler, icons at their sizes, manual page, copyright, changelog), and what
// lintian and desktop-file-validate say of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { identifier, linuxFiles, modeText, pngSize, releaseFolder } from './support.mjs';

const { dir, manifest } = releaseFolder();
const deb = path.join(dir, 'corvix-desktop-linux-x64.deb');
let root;

before(async () => {
  root = await mkdtemp(path.join(tmpdir(), 'corvix-deb-'));
  execFileSync('dpkg-deb', ['-x', deb, root]);
});
after(() => rm(root, { recursive: true, force: true }));

test('control fields', () => {
  const field = (name) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();
  assert.deepEqual(['Package', 'Version', 'Architecture', 'Section'].map(field), ['corvix', manifest.version, 'amd64', 'web']);
  const depends = field('Depends');
  for (const library of ['libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libc6']) assert.match(depends, new RegExp(`\\b${library}\\b`), depends);
  assert.match(field('Recommends'), /xdg-utils/);
});

test('installs exactly its files, with their permissions', async () => {
  const tar = execFileSync('tar', ['-tvf', '-'], { maxBuffer: 1 << 30, input: execFileSync('dpkg-deb', ['--fsys-tarfile', deb], { maxBuffer: 1 << 30 }), encoding: 'utf8' });
  // "-rwxr-xr-x root/root 123 2026-01-01 00:00 ./usr/bin/corvix"; folders are the system's.
  const files = tar.split('\n').filter((line) => line.startsWith('-')).map((line) => {
    const fields = line.split(/\s+/);
    return [fields.at(-1).replace(/^\./, ''), fields[0], fields[1]];
  });
  const expected = linuxFiles().map(([file, mode]) => [file, modeText(mode), 'root/root']);
  assert.deepEqual(files.sort(), expected.sort());
});

test('icons at the sizes their folders name', async () => {
  for (const size of [32, 128, 256, 512]) {
    const icon = await readFile(path.join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${identifier}.png`));
    assert.deepEqual(pngSize(icon), [size, size], `${size}x${size}`);
  }
  const svg = await readFile(path.join(root, `usr/share/icons/hicolor/scalable/apps/${identifier}.svg`), 'utf8');
  assert.match(svg, /<svg[\s>]/);
});

test('desktop entry: valid, runs the program with the link, handles the scheme', async () => {
  const entry = path.join(root, `usr/share/applications/${identifier}.desktop`);
  const check = spawnSync('desktop-file-validate', [entry], { encoding: 'utf8' });
  assert.deepEqual([check.status, check.stdout + check.stderr], [0, '']);
  const keys = Object.fromEntries((await readFile(entry, 'utf8')).split('\n')
    .filter((line) => line.includes('=')).map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  assert.deepEqual([keys.Exec, keys.TryExec, keys.Icon, keys.StartupWMClass], ['corvix %u', 'corvix', identifier, identifier]);
  assert.ok(keys.MimeType.split(';').includes('x-scheme-handler/corvix'), keys.MimeType);
});

test('the program is stripped and the package is lintian-clean', async () => {
  const sections = execFileSync('readelf', ['-S', '-W', path.join(root, 'usr/bin/corvix')], { encoding: 'utf8' });
  assert.doesNotMatch(sections, /\.debug_info|\.symtab/);
  assert.ok((await stat(path.join(root, 'usr/bin/corvix'))).size > 0);
  // A test build's support address is on the development origin's host
  // (localhost), which lintian rightly calls no mail host; a release's is not.
  const suppressed = manifest.test_build ? ['--suppress-tags', 'bogus-mail-host,bogus-mail-host-in-debian-changelog'] : [];
  const lintian = spawnSync('lintian', ['--fail-on', 'error,warning', '--tag-display-limit', '0', ...suppressed, deb],
    { encoding: 'utf8', timeout: 300000 });
  assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
});
