// The release's package repositories. apt for real: the service publishes a
// folder on loopback, apt-get (with a configuration of its own: sources,
// keyring, state and cache under a temporary folder, and dpkg installing into
// a root of its own) installs the desktop .deb from it, whose scripts add the
// repository and its key; a newer version published is brought by
// `apt-get install --only-upgrade`; a tampered InRelease, one signed by
// another key, and a package whose checksum does not match are refused. The
// rpm repository's signatures are checked with rpm and gpgv. One version
// everywhere: the CMake project's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchService } from '../support/service.mjs';
import { projectVersion, releaseFolder } from './support.mjs';

const { dir, manifest } = releaseFolder();
const keyHome = process.env.CORVIX_RELEASE_KEY_HOME;
const fingerprint = execFileSync('bash', ['tests/release/test-key.sh', keyHome], { encoding: 'utf8' }).trim();
const version = projectVersion();
const keyring = '/usr/share/keyrings/corvix-archive-keyring.asc';
const sources = '/etc/apt/sources.list.d/corvix.sources';
const desktopDeb = 'corvix-desktop-linux-x64.deb';

const work = mkdtempSync(path.join(tmpdir(), 'corvix-repositories-'));
const published = path.join(work, 'downloads'); // what the service publishes
const aptDir = path.join(work, 'apt'); // apt's own configuration, state and cache
const target = path.join(work, 'root'); // the root dpkg installs into
const aptConfig = path.join(aptDir, 'apt.conf');
// gpg without a home named uses one of the test's own, never the user's.
process.env.GNUPGHOME = path.join(work, 'gnupg');
mkdirSync(process.env.GNUPGHOME, { mode: 0o700 });
let service;

const run = (command, args, options = {}) => execFileSync(command, args, { encoding: 'utf8', ...options });
const newer = (version, step) => version.replace(/\d+$/, (last) => String(Number(last) + step));

/** apt-get or apt-cache with the private configuration; answers status and output. */
function apt(tool, ...args) {
  const result = spawnSync(tool, ['-q', ...args], {
    encoding: 'utf8',
    env: { PATH: process.env.PATH, APT_CONFIG: aptConfig, DEBIAN_FRONTEND: 'noninteractive', LC_ALL: 'C', no_proxy: '*' },
  });
  return { status: result.status, output: `${result.stdout}${result.stderr}` };
}

function aptOk(...args) {
  const { status, output } = apt('apt-get', ...args);
  assert.equal(status, 0, `apt-get ${args.join(' ')}:\n${output}`);
  return output;
}

const installed = () => run('dpkg-query', [`--admindir=${target}/var/lib/dpkg`, '-W', '-f', '${Status} ${Version}', 'corvix']);
const candidate = () => apt('apt-cache', 'policy', 'corvix').output.match(/Candidate: (\S+)/)?.[1];
const inRoot = (file) => path.join(target, file);

/** The sources list: the repository on the service, trusting only `key`. */
function useSource(key) {
  writeFileSync(path.join(aptDir, 'sources.list'), `deb [signed-by=${key}] ${service.origin}/downloads/ apt/\n`);
}

/** A copy of `deb` whose control file says `version` (same program, same files). */
function repack(deb, version, out) {
  const unpacked = mkdtempSync(path.join(work, 'repack-'));
  run('dpkg-deb', ['-R', deb, unpacked]);
  const control = path.join(unpacked, 'DEBIAN', 'control');
  writeFileSync(control, readFileSync(control, 'utf8').replace(/^Version: .*$/m, `Version: ${version}`));
  run('dpkg-deb', ['--root-owner-group', '-Zgzip', '-z1', '-b', unpacked, out], { stdio: 'ignore' });
  rmSync(unpacked, { recursive: true, force: true });
}

/** Publishes `deb` as the release's desktop package: the folder's apt repository signed with the test key. */
function publish(deb) {
  rmSync(published, { recursive: true, force: true });
  mkdirSync(published);
  copyFileSync(deb, path.join(published, desktopDeb));
  run('bash', ['tools/release/repos.sh', '--dir', published, '--origin', service.origin, '--apt-only'],
    { env: { ...process.env, CORVIX_REPO_GNUPGHOME: keyHome, CORVIX_REPO_KEY: fingerprint } });
}

const poolFile = (version) => path.join(published, 'apt', `corvix_${version}_amd64.deb`);

before(async () => {
  for (const folder of ['etc/apt.conf.d', 'etc/preferences.d', 'etc/sources.list.d', 'etc/trusted.gpg.d',
    'state/lists/partial', 'cache/archives/partial', 'log']) mkdirSync(path.join(aptDir, folder), { recursive: true });
  for (const folder of ['info', 'updates', 'triggers']) mkdirSync(inRoot(`var/lib/dpkg/${folder}`), { recursive: true });
  // The machine's installed packages, so that the program's libraries count as there.
  copyFileSync('/var/lib/dpkg/status', inRoot('var/lib/dpkg/status'));
  writeFileSync(inRoot('var/lib/dpkg/available'), '');
  writeFileSync(aptConfig, [
    `Dir "${aptDir}/";`,
    `Dir::Etc "${aptDir}/etc/";`,
    `Dir::Etc::sourcelist "${aptDir}/sources.list";`,
    `Dir::Etc::trusted "${aptDir}/etc/trusted.gpg";`,
    `Dir::State "${aptDir}/state/";`,
    `Dir::State::status "${inRoot('var/lib/dpkg/status')}";`,
    `Dir::Cache "${aptDir}/cache/";`,
    `Dir::Log "${aptDir}/log/";`,
    'APT::Sandbox::User "root";',
    'APT::Get::Assume-Yes "true";',
    'APT::Install-Recommends "false";',
    'Acquire::Languages "none";',
    'Acquire::http::Proxy "DIRECT";',
    // dpkg installs into the private root; the packages' scripts run outside
    // a chroot with DPKG_ROOT naming it.
    `DPkg::Options { "--root=${target}"; "--force-script-chrootless"; "--force-not-root"; "--log=${aptDir}/log/dpkg.log"; };`,
    '',
  ].join('\n'));
  mkdirSync(published);
  service = await launchService({ label: 'repositories', env: { CORVIX_DOWNLOADS_DIR: published, CORVIX_ACCESS_LOG: '0' } });
});
after(async () => {
  await service?.close();
  spawnSync('gpgconf', ['--homedir', keyHome, '--kill', 'gpg-agent']);
  rmSync(work, { recursive: true, force: true });
});

test('one version: the project version in the manifest, the packages and both repositories', () => {
  assert.equal(manifest.version, version);
  assert.equal(run('dpkg-deb', ['--showformat=${Version}', '--show', path.join(dir, desktopDeb)]), version);
  assert.equal(run('rpm', ['-qp', '--nosignature', '--queryformat', '%{VERSION}', path.join(dir, 'corvix-desktop-linux-x64.rpm')]),
    version);
  const packages = readFileSync(path.join(dir, 'apt', 'Packages'), 'utf8');
  assert.deepEqual([...packages.matchAll(/^Version: (.*)$/gm)].map((m) => m[1]), [version, version]);
  assert.deepEqual(readdirSync(path.join(dir, 'rpm')).filter((f) => f.endsWith('.rpm')).sort(),
    [`corvix-${version}-1.x86_64.rpm`, `corvix-service-${version}-1.x86_64.rpm`]);
  if (existsSync(path.join(dir, 'winget'))) {
    for (const file of readdirSync(path.join(dir, 'winget'))) {
      assert.match(readFileSync(path.join(dir, 'winget', file), 'utf8'), new RegExp(`^PackageVersion: ${version.replaceAll('.', '\\.')}$`, 'm'), file);
    }
  }
});

test('the release signs its apt repository: InRelease and Release.gpg verify with the published key only', () => {
  const apt = path.join(dir, 'apt');
  const key = path.join(dir, 'corvix-archive-keyring.gpg');
  run('gpgv', ['--keyring', key, path.join(apt, 'InRelease')], { stdio: 'ignore' });
  run('gpgv', ['--keyring', key, path.join(apt, 'Release.gpg'), path.join(apt, 'Release')], { stdio: 'ignore' });
  // The public key beside it, armoured and binary, is the test key and holds no secret part.
  const listed = run('gpg', ['--batch', '--with-colons', '--show-keys', path.join(dir, 'corvix-archive-keyring.asc')]);
  assert.match(listed, new RegExp(`^fpr:+${fingerprint}:`, 'm'));
  assert.doesNotMatch(listed, /^sec/m);
});

test('the rpm repository: packages signed (rpm --checksig), metadata signed (gpgv), the .repo file', () => {
  const rpmDir = path.join(dir, 'rpm');
  const rpms = readdirSync(rpmDir).filter((f) => f.endsWith('.rpm')).map((f) => path.join(rpmDir, f));
  const db = mkdtempSync(path.join(work, 'rpmdb-'));
  // Without the key the signatures cannot be checked; with it they verify.
  const unknown = spawnSync('rpm', ['--dbpath', db, '--checksig', ...rpms], { encoding: 'utf8' });
  assert.notEqual(unknown.status, 0, unknown.stdout);
  run('rpm', ['--dbpath', db, '--import', path.join(dir, 'corvix-archive-keyring.asc')]);
  const checked = run('rpm', ['--dbpath', db, '--checksig', ...rpms]);
  assert.equal(checked.trim().split('\n').filter((line) => / digests signatures OK$/.test(line)).length, 2, checked);
  // The signed copies are the release's packages with a signature added.
  assert.equal(run('rpm', ['-qp', '--nosignature', '--queryformat', '%{SHA256HEADER}', rpms[0]]),
    run('rpm', ['-qp', '--nosignature', '--queryformat', '%{SHA256HEADER}',
      path.join(dir, rpms[0].includes('service') ? 'corvix-service-linux-x64.rpm' : 'corvix-desktop-linux-x64.rpm')]));

  const repomd = path.join(rpmDir, 'repodata', 'repomd.xml');
  const key = path.join(dir, 'corvix-archive-keyring.gpg');
  run('gpgv', ['--keyring', key, `${repomd}.asc`, repomd], { stdio: 'ignore' });
  const tampered = path.join(work, 'repomd.xml');
  writeFileSync(tampered, readFileSync(repomd, 'utf8').replace('<revision>', '<revision>1'));
  assert.notEqual(spawnSync('gpgv', ['--keyring', key, `${repomd}.asc`, tampered]).status, 0, 'a changed repomd.xml verifies');

  const repo = readFileSync(path.join(rpmDir, 'corvix.repo'), 'utf8');
  for (const line of [/^\[corvix\]$/m, /^baseurl=https:\/\/\S+\/downloads\/rpm\/$/m, /^gpgcheck=1$/m, /^repo_gpgcheck=1$/m,
    /^gpgkey=https:\/\/\S+\/downloads\/corvix-archive-keyring\.asc$/m]) assert.match(repo, line);
});

test('apt: install from the repository, which the package adds; a newer version published is an upgrade', () => {
  const first = path.join(dir, desktopDeb);
  publish(first);
  // A user adding the repository by hand trusts the key published beside it.
  useSource(path.join(dir, 'corvix-archive-keyring.asc'));
  aptOk('update');
  aptOk('install', 'corvix');
  assert.equal(installed(), `install ok installed ${version}`);
  assert.ok(existsSync(inRoot('usr/bin/corvix')));

  // The package's scripts added the repository: the key, and the entry naming it.
  assert.equal(readFileSync(inRoot(keyring), 'utf8').trim(), readFileSync(path.join(dir, 'corvix-archive-keyring.asc'), 'utf8').trim());
  const entry = readFileSync(inRoot(sources), 'utf8');
  assert.match(entry, new RegExp(`^URIs: ${process.env.CORVIX_WEB_ORIGIN}/downloads/$`, 'm'));
  for (const line of ['Types: deb', 'Suites: apt/', `Signed-By: ${keyring}`]) assert.match(entry, new RegExp(`^${line.replace('.', '\\.')}$`, 'm'));
  // From here on apt trusts the key the package installed, as the added entry does.
  useSource(inRoot(keyring));
  const changed = `${entry}# changed by the administrator\n`;
  writeFileSync(inRoot(sources), changed);

  const second = newer(version, 1);
  const secondDeb = path.join(work, `corvix_${second}.deb`);
  repack(first, second, secondDeb);
  publish(secondDeb);
  aptOk('update');
  aptOk('install', '--only-upgrade', 'corvix');
  assert.equal(installed(), `install ok installed ${second}`);
  assert.equal(readFileSync(inRoot(sources), 'utf8'), changed, 'the upgrade kept the administrator\'s entry');
});

test('apt refuses a tampered InRelease, one signed by another key, and a package whose checksum does not match', () => {
  const current = newer(version, 1);
  assert.equal(installed(), `install ok installed ${current}`, 'the previous test installed the newer version');
  const third = newer(version, 2);
  const thirdDeb = path.join(work, `corvix_${third}.deb`);
  repack(path.join(dir, desktopDeb), third, thirdDeb);

  const otherHome = mkdtempSync(path.join(work, 'other-key-'));
  run('gpg', ['--homedir', otherHome, '--batch', '--quiet', '--passphrase', '', '--quick-gen-key',
    'someone else <else@test.invalid>', 'ed25519', 'sign', 'never'], { stdio: 'ignore' });
  const inRelease = () => path.join(published, 'apt', 'InRelease');
  const rows = [
    // [what, how the published repository is spoilt after publishing, what apt says]
    ['a changed InRelease', () => writeFileSync(inRelease(), readFileSync(inRelease(), 'utf8').replace('Suite: stable', 'Suite: stablE')),
      /signatures were invalid|BADSIG|not signed/],
    ['an InRelease signed by another key', () => {
      const release = path.join(published, 'apt', 'Release');
      run('gpg', ['--homedir', otherHome, '--batch', '--yes', '--clearsign', '--output', inRelease(), release]);
      rmSync(path.join(published, 'apt', 'Release.gpg'));
    }, /NO_PUBKEY|not signed|no public key/i],
  ];
  try {
    for (const [what, spoil, says] of rows) {
      publish(thirdDeb);
      spoil();
      // apt refuses the index and keeps the one it had (a warning when it had one).
      const { output } = apt('apt-get', 'update');
      assert.match(output, says, what);
      assert.match(output, /repository is not updated|is not signed/, what);
      assert.equal(candidate(), current, `${what}: apt took the index`);
    }
  } finally {
    spawnSync('gpgconf', ['--homedir', otherHome, '--kill', 'gpg-agent']);
  }

  // A properly signed index whose package then changed: one byte in its middle.
  publish(thirdDeb);
  aptOk('update');
  assert.equal(candidate(), third);
  const pool = readFileSync(poolFile(third));
  pool[pool.length >> 1] ^= 0xff;
  writeFileSync(poolFile(third), pool);
  const { status, output } = apt('apt-get', 'install', '--only-upgrade', 'corvix');
  assert.notEqual(status, 0, output);
  assert.match(output, /Hash Sum mismatch|hashes do not match/i);
  assert.equal(installed(), `install ok installed ${current}`);
});

test('apt: an entry already there stays on first installation; purging removes the entry and the key', () => {
  const purge = () => aptOk('purge', 'corvix');
  purge();
  assert.ok(!existsSync(inRoot(sources)) && !existsSync(inRoot(keyring)), 'purge left the entry or the key');

  publish(path.join(dir, desktopDeb));
  useSource(path.join(dir, 'corvix-archive-keyring.asc'));
  aptOk('update');
  const own = 'Types: deb\nURIs: https://mirror.test.invalid/corvix/\nSuites: apt/\nSigned-By: /etc/apt/keyrings/corvix.asc\n';
  writeFileSync(inRoot(sources), own);
  aptOk('install', 'corvix');
  assert.equal(readFileSync(inRoot(sources), 'utf8'), own, 'the first installation replaced an entry already there');
  assert.ok(existsSync(inRoot(keyring)));
  purge();
  assert.ok(!existsSync(inRoot(sources)) && !existsSync(inRoot(keyring)));
});
