// The desktop .deb's repository scripts as cpack writes them
// (packaging/linux/cpack-project.cmake): only for the .deb, only with the
// key handed over and the build setting on; then what they do to a root of
// their own (DPKG_ROOT) on each maintainer-script call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const source = path.resolve('packaging/linux');
const key = '-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmDMEtest\n=abcd\n-----END PGP PUBLIC KEY BLOCK-----\n';
const keyring = '/usr/share/keyrings/corvix-archive-keyring.asc';
const sources = '/etc/apt/sources.list.d/corvix.sources';

/** Runs cpack's project file as cpack would for `generator`; answers the control files it adds and the folder. */
function cpackProject({ generator, adds = 'ON', keyText = key }) {
  const work = mkdtempSync(path.join(tmpdir(), 'corvix-deb-scripts-'));
  const keyFile = path.join(work, 'key.asc');
  if (keyText !== null) writeFileSync(keyFile, keyText);
  const script = path.join(work, 'run.cmake');
  writeFileSync(script, [
    `set(CPACK_GENERATOR ${generator})`,
    `set(CPACK_CORVIX_DEB_ADDS_REPOSITORY ${adds})`,
    'set(CPACK_CORVIX_REPO_URL "https://corvix.test/downloads/")',
    `set(CPACK_CORVIX_REPO_KEYRING ${keyring})`,
    `set(CPACK_CORVIX_REPO_SOURCES ${sources})`,
    `set(CPACK_CORVIX_DESKTOP_SCRIPTS "${source}/desktop")`,
    `set(CPACK_CORVIX_SCRIPTS_OUT "${work}/scripts")`,
    `include("${source}/cpack-project.cmake")`,
    'message(STATUS "extra=[${CPACK_DEBIAN_SHELL_PACKAGE_CONTROL_EXTRA}]")',
  ].join('\n'));
  const env = { ...process.env, CORVIX_REPO_KEYRING: keyText === null ? '' : keyFile };
  const result = spawnSync('cmake', ['-P', script], { encoding: 'utf8', env });
  return { work, status: result.status, output: result.stdout + result.stderr,
    extra: result.stdout.match(/extra=\[(.*)\]/)?.[1] ?? null };
}

test('the scripts go into the .deb only, with the key and the setting on; a key that is not one stops the packing', () => {
  const rows = [
    // [what, arguments, scripts added]
    ['the .deb with the key', { generator: 'DEB' }, true],
    ['the .rpm', { generator: 'RPM' }, false],
    ['no key handed over', { generator: 'DEB', keyText: null }, false],
    ['the setting off', { generator: 'DEB', adds: 'OFF' }, false],
  ];
  for (const [what, args, added] of rows) {
    const { work, status, extra } = cpackProject(args);
    try {
      assert.equal(status, 0, what);
      assert.equal(extra, added ? `${work}/scripts/postinst;${work}/scripts/postrm` : '', what);
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  }
  const { work, status, output } = cpackProject({ generator: 'DEB', keyText: 'not a key\n' });
  rmSync(work, { recursive: true, force: true });
  assert.notEqual(status, 0);
  assert.match(output, /is not an\s+armoured public key/);
});

test('configure writes the key and, on the first installation only, an entry unless one is there; purge removes both', () => {
  const { work, extra } = cpackProject({ generator: 'DEB' });
  const [postinst, postrm] = extra.split(';');
  const root = path.join(work, 'root');
  const at = (file) => path.join(root, file);
  const script = (file, ...args) => execFileSync('sh', [file, ...args], { env: { PATH: process.env.PATH, DPKG_ROOT: root } });
  const entry = () => (existsSync(at(sources)) ? readFileSync(at(sources), 'utf8') : null);
  try {
    script(postinst, 'configure', '');
    assert.equal(readFileSync(at(keyring), 'utf8'), key);
    const written = entry();
    for (const line of ['Types: deb', 'URIs: https://corvix.test/downloads/', 'Suites: apt/', `Signed-By: ${keyring}`]) {
      assert.ok(written.split('\n').includes(line), line);
    }

    const rows = [
      // [what, the entry before (undefined: as left by the row above), arguments, the entry after]
      ['an upgrade keeps a changed entry', `${written}# mine\n`, ['configure', '0.1.0'], `${written}# mine\n`],
      ['an upgrade does not bring back a removed entry', null, ['configure', '0.1.0'], null],
      ['a first installation keeps an entry already there', 'Types: deb\nURIs: https://mirror.test/\n', ['configure', ''],
        'Types: deb\nURIs: https://mirror.test/\n'],
      ['other calls do nothing', null, ['abort-upgrade', '0.1.0'], null],
    ];
    for (const [what, before, args, after] of rows) {
      rmSync(at(sources), { force: true });
      if (before !== null) writeFileSync(at(sources), before);
      script(postinst, ...args);
      assert.equal(entry(), after, what);
    }

    writeFileSync(at(keyring), 'an older key');
    script(postinst, 'configure', '0.1.0');
    assert.equal(readFileSync(at(keyring), 'utf8'), key, 'each version writes its key again');
    writeFileSync(at(sources), written);
    script(postrm, 'remove');
    assert.ok(existsSync(at(sources)) && existsSync(at(keyring)), 'remove keeps them');
    script(postrm, 'purge');
    assert.ok(!existsSync(at(sources)) && !existsSync(at(keyring)), 'purge removes them');
    script(postrm, 'purge');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
