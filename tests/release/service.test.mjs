// The service's packages of the release: the .deb unpacked and checked (its
// control fields and maintainer scripts, exactly the files it installs with
// their permissions, the settings file against the settings the program
// reads, the documents the unit names, lintian), and the .rpm listed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { modeText, releaseFolder, serviceFiles } from './support.mjs';

const { dir, manifest } = releaseFolder();
const deb = path.join(dir, 'corvix-service-linux-x64.deb');
const rpmFile = path.join(dir, 'corvix-service-linux-x64.rpm');
const source = path.resolve(import.meta.dirname, '../..');
let root;

before(async () => {
  root = await mkdtemp(path.join(tmpdir(), 'corvix-service-deb-'));
  execFileSync('dpkg-deb', ['-R', deb, root]);
});
after(() => rm(root, { recursive: true, force: true }));

test('control fields, the settings file as a conffile, the maintainer scripts', async () => {
  const field = (name) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();
  assert.deepEqual(['Package', 'Version', 'Architecture', 'Section'].map(field), ['corvix-service', manifest.version, 'amd64', 'net']);
  const depends = field('Depends');
  for (const library of ['libc6', 'libssl3', 'libpq5', 'libsqlite3-0', 'libcurl4']) assert.match(depends, new RegExp(`\\b${library}\\b`), depends);
  assert.doesNotMatch(depends, /libgtk|libwebkit/);
  assert.equal((await readFile(path.join(root, 'DEBIAN/conffiles'), 'utf8')).trim(), '/etc/corvix/corvix.env');
  for (const script of ['postinst', 'prerm', 'postrm']) assert.ok(existsSync(path.join(root, 'DEBIAN', script)), script);
});

test('installs exactly its files, with their permissions', () => {
  const tar = execFileSync('tar', ['-tvf', '-'], { maxBuffer: 1 << 30, input: execFileSync('dpkg-deb', ['--fsys-tarfile', deb], { maxBuffer: 1 << 30 }), encoding: 'utf8' });
  const files = tar.split('\n').filter((line) => line.startsWith('-')).map((line) => {
    const fields = line.split(/\s+/);
    return [fields.at(-1).replace(/^\./, ''), fields[0], fields[1]];
  });
  assert.deepEqual(files.sort(), serviceFiles().map(([file, mode]) => [file, modeText(mode), 'root/root']).sort());
});

test('the settings file names every setting the program reads, each commented out', async () => {
  const env = await readFile(path.join(root, 'etc/corvix/corvix.env'), 'utf8');
  const settings = await readFile(path.join(source, 'service/core/settings.cpp'), 'utf8');
  const read = new Set([...settings.matchAll(/"(CORVIX_[A-Z0-9_]+)"/g)].map((m) => m[1]));
  const listed = new Set([...env.matchAll(/^#(CORVIX_[A-Z0-9_]+)=$/gm)].map((m) => m[1]));
  assert.deepEqual([...read].filter((name) => !listed.has(name)), [], 'settings missing from the file');
  assert.deepEqual(env.split('\n').filter((line) => line && !line.startsWith('#')), [], 'nothing set');
});

test('the unit names documents the package carries', async () => {
  const unit = await readFile(path.join(root, 'usr/lib/systemd/system/corvix@.service'), 'utf8');
  const documents = /^Documentation=(.+)$/m.exec(unit)[1].split(/\s+/);
  for (const document of documents) {
    if (document.startsWith('man:')) {
      const [, page, section] = /^man:([^(]+)\((\d)\)$/.exec(document);
      assert.ok(existsSync(path.join(root, `usr/share/man/man${section}/${page}.${section}.gz`)), document);
    } else {
      assert.ok(existsSync(path.join(root, document.replace(/^file:\/\//, ''))), document);
    }
  }
  assert.match(unit, /^ExecStart=\/usr\/bin\/corvix-service /m);
  const sysusers = await readFile(path.join(root, 'usr/lib/sysusers.d/corvix.conf'), 'utf8');
  assert.match(sysusers, /^u corvix .* \/usr\/sbin\/nologin$/m, 'the service user has no login shell');
});

test('the program is stripped and the package is lintian-clean', () => {
  const sections = execFileSync('readelf', ['-S', '-W', path.join(root, 'usr/bin/corvix-service')], { encoding: 'utf8' });
  assert.doesNotMatch(sections, /\.debug_info|\.symtab/);
  const suppressed = manifest.test_build ? ['--suppress-tags', 'bogus-mail-host,bogus-mail-host-in-debian-changelog'] : [];
  const lintian = spawnSync('lintian', ['--fail-on', 'error,warning', '--tag-display-limit', '0', ...suppressed, deb],
    { encoding: 'utf8', timeout: 300000 });
  assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
});

test('the .rpm: the same files, the settings file kept on upgrade, the same program', () => {
  const rpm = (...args) => execFileSync('rpm', ['-qp', '--nosignature', ...args, rpmFile], { encoding: 'utf8' });
  assert.equal(rpm('--queryformat', '%{NAME} %{VERSION} %{ARCH}'), `corvix-service ${manifest.version} x86_64`);
  const files = rpm('--dump').trim().split('\n').map((line) => line.split(' '))
    .filter((fields) => (parseInt(fields[4], 8) & 0o170000) === 0o100000)
    .map((fields) => [fields[0], parseInt(fields[4], 8) & 0o7777, fields[5], fields[6]]);
  assert.deepEqual(files.sort(), serviceFiles().map(([file, mode]) => [file, mode, 'root', 'root']).sort());
  assert.deepEqual(rpm('--configfiles').trim().split('\n'), ['/etc/corvix/corvix.env']);
  assert.match(rpm('--scripts'), /systemd-sysusers corvix\.conf/);
  const lint = spawnSync('rpmlint', ['-c', path.join(import.meta.dirname, 'rpmlint.toml'), rpmFile], { encoding: 'utf8', timeout: 300000 });
  assert.match(lint.stdout, / 0 errors, 0 warnings/, lint.stdout + lint.stderr);
});
