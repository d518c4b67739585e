// The .rpm of the release, listed and checked with rpm: its name, version and
// architecture, exactly the files it should install with their permissions,
// the libraries it requires, and the same program as the .deb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { linuxFiles, releaseFolder } from './support.mjs';

const { dir, manifest } = releaseFolder();
const rpmFile = path.join(dir, 'corvix-desktop-linux-x64.rpm');
const rpm = (...args) => execFileSync('rpm', ['-qp', '--nosignature', ...args, rpmFile], { encoding: 'utf8' });

test('name, version and architecture', () => {
  assert.equal(rpm('--queryformat', '%{NAME} %{VERSION} %{ARCH}'), `corvix ${manifest.version} x86_64`);
});

test('installs exactly its files, with their permissions', () => {
  // --dump: path size mtime digest mode owner group ...; only regular files.
  const files = rpm('--dump').trim().split('\n').map((line) => line.split(' '))
    .filter((fields) => (parseInt(fields[4], 8) & 0o170000) === 0o100000)
    .map((fields) => [fields[0], parseInt(fields[4], 8) & 0o7777, fields[5], fields[6]]);
  assert.deepEqual(files.sort(), linuxFiles().map(([file, mode]) => [file, mode, 'root', 'root']).sort());
  assert.deepEqual(rpm('-l').trim().split('\n').sort(), [...linuxFiles().map(([file]) => file), '/usr/share/doc/corvix'].sort(),
    'its own documentation folder and no folder of the system');
});

test('requires the toolkit libraries', () => {
  const requires = rpm('--requires');
  for (const library of ['libgtk-3.so.0()(64bit)', 'libwebkit2gtk-4.1.so.0()(64bit)']) {
    assert.ok(requires.includes(library), `${library} in\n${requires}`);
  }
});

test('carries the same program as the .deb', () => {
  const digest = (data) => createHash('sha256').update(data).digest('hex');
  const program = rpm('--dump').split('\n').find((line) => line.startsWith('/usr/bin/corvix ')).split(' ')[3];
  const fromDeb = execFileSync('dpkg-deb', ['--fsys-tarfile', path.join(dir, 'corvix-desktop-linux-x64.deb')], { maxBuffer: 1 << 30 });
  const binary = execFileSync('tar', ['-xOf', '-', './usr/bin/corvix'], { input: fromDeb, maxBuffer: 1 << 30 });
  assert.equal(program, digest(binary));
});

test('rpmlint finds nothing but what tests/release/rpmlint.toml explains', () => {
  const config = path.resolve(import.meta.dirname, 'rpmlint.toml');
  const lint = spawnSync('rpmlint', ['-c', config, rpmFile], { encoding: 'utf8', timeout: 300000 });
  assert.match(lint.stdout, / 0 errors, 0 warnings/, lint.stdout + lint.stderr);
});
