// winget's manifests, written by the release for sample installers, are valid
// against winget's published manifest schemas (version 1.6.0, kept in
// winget-schemas-1.6.0.json) and name each installer with its SHA-256, type
// and address; the vendored schemas refuse what winget would refuse.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import Ajv from 'ajv';
import { parse } from 'yaml';
import { projectVersion } from './support.mjs';

const schemas = JSON.parse(readFileSync(new URL('./winget-schemas-1.6.0.json', import.meta.url), 'utf8'));
// The published patterns escape characters (\") that a Unicode-mode expression refuses.
const ajv = new Ajv({ allErrors: true, strict: false, unicodeRegExp: false });
const validators = Object.fromEntries(['version', 'installer', 'defaultLocale'].map((kind) => [kind, ajv.compile(schemas[kind])]));
const version = projectVersion();
const origin = 'https://corvix.test';

/** The manifests written for two small sample installers, by kind, with the installers' digests. */
function written() {
  const dir = mkdtempSync(path.join(tmpdir(), 'corvix-winget-'));
  try {
    const digests = {};
    for (const [file, bytes] of [['corvix-desktop-windows-x64.exe', 'MZ nsis'], ['corvix-desktop-windows-x64.msi', 'msi bytes']]) {
      writeFileSync(path.join(dir, file), bytes);
      digests[file] = createHash('sha256').update(bytes).digest('hex').toUpperCase();
    }
    execFileSync('node', ['tools/release/winget.mjs', '--dir', dir, '--version', version, '--origin', origin]);
    const files = readdirSync(path.join(dir, 'winget')).sort();
    const manifests = {};
    for (const file of files) {
      const text = readFileSync(path.join(dir, 'winget', file), 'utf8');
      const manifest = parse(text);
      manifests[manifest.ManifestType] = { file, text, manifest };
    }
    return { files, manifests, digests };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('the three manifests are valid against winget\'s schemas and use only fields they define', () => {
  const { files, manifests } = written();
  assert.deepEqual(files, ['corvix.desktop.installer.yaml', 'corvix.desktop.locale.en-US.yaml', 'corvix.desktop.yaml']);
  for (const [kind, validate] of Object.entries(validators)) {
    const { manifest, text } = manifests[kind];
    assert.ok(validate(manifest), `${kind}: ${JSON.stringify(validate.errors)}`);
    assert.match(text, new RegExp(`^# yaml-language-server: \\$schema=\\S+winget-manifest\\.${kind}\\.1\\.6\\.0\\.schema\\.json$`, 'm'));
    for (const field of Object.keys(manifest)) assert.ok(field in schemas[kind].properties, `${kind}: ${field}`);
    assert.equal(manifest.PackageVersion, version);
    assert.equal(manifest.PackageIdentifier, 'corvix.desktop');
  }
  assert.equal(manifests.version.manifest.DefaultLocale, manifests.defaultLocale.manifest.PackageLocale);
});

test('each installer with its digest, type, architecture and address under /downloads/', () => {
  const { manifests, digests } = written();
  const item = schemas.installer.definitions.Installer.properties;
  assert.deepEqual(manifests.installer.manifest.Installers.map((i) => {
    for (const field of Object.keys(i)) assert.ok(field in item, field);
    return [i.InstallerUrl, i.InstallerSha256, i.InstallerType, i.Architecture];
  }), [
    [`${origin}/downloads/corvix-desktop-windows-x64.exe`, digests['corvix-desktop-windows-x64.exe'], 'nullsoft', 'x64'],
    [`${origin}/downloads/corvix-desktop-windows-x64.msi`, digests['corvix-desktop-windows-x64.msi'], 'msi', 'x64'],
  ]);
  assert.equal(manifests.installer.manifest.Scope, 'user');
});

test('the schemas refuse what winget refuses', () => {
  const { manifests } = written();
  const installer = manifests.installer.manifest;
  const rows = [
    // [what, kind, the manifest changed]
    ['a short digest', 'installer', { ...installer, Installers: [{ ...installer.Installers[0], InstallerSha256: 'ABC' }] }],
    ['no installer', 'installer', { ...installer, Installers: [] }],
    ['an unknown installer type', 'installer', { ...installer, Installers: [{ ...installer.Installers[0], InstallerType: 'dmg' }] }],
    ['an address that is not http(s)', 'installer', { ...installer, Installers: [{ ...installer.Installers[0], InstallerUrl: 'file:///c:/x.exe' }] }],
    ['an identifier without a publisher part', 'version', { ...manifests.version.manifest, PackageIdentifier: 'corvix' }],
    ['another manifest type', 'version', { ...manifests.version.manifest, ManifestType: 'installer' }],
    ['no licence', 'defaultLocale', (({ License, ...rest }) => rest)(manifests.defaultLocale.manifest)],
  ];
  for (const [what, kind, manifest] of rows) assert.equal(validators[kind](manifest), false, what);
});
