// Writes winget's manifests for the Windows installers of a release folder,
// in the multi-file form (manifest version 1.6.0) that a submission to
// winget's package repository takes, under winget/:
//   corvix.desktop.yaml                the version manifest
//   corvix.desktop.installer.yaml      each installer: its address under /downloads/, SHA-256, type, scope
//   corvix.desktop.locale.en-US.yaml   the default locale: publisher, name, licence, description
//
//   node tools/release/winget.mjs --dir DIR --version V --origin https://HOST
import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { stringify } from 'yaml';

export const PACKAGE_IDENTIFIER = 'corvix.desktop';
export const MANIFEST_VERSION = '1.6.0';
export const DEFAULT_LOCALE = 'en-US';

// The installers winget is told about: the NSIS one and the MSI, both per user.
export const INSTALLERS = [
  { file: 'corvix-desktop-windows-x64.exe', type: 'nullsoft' },
  { file: 'corvix-desktop-windows-x64.msi', type: 'msi' },
];

const sha256File = (file) => new Promise((resolve, reject) => {
  const hash = createHash('sha256');
  createReadStream(file).on('data', (chunk) => hash.update(chunk)).on('error', reject)
    .on('end', () => resolve(hash.digest('hex').toUpperCase()));
});

/**
 * The three manifests as objects, keyed by file name.
 * @param {{ version: string, origin: string, installers: {file: string, type: string, sha256: string}[] }} release
 */
export function wingetManifests({ version, origin, installers }) {
  const common = { PackageIdentifier: PACKAGE_IDENTIFIER, PackageVersion: version };
  return {
    [`${PACKAGE_IDENTIFIER}.yaml`]: {
      ...common,
      DefaultLocale: DEFAULT_LOCALE,
      ManifestType: 'version',
      ManifestVersion: MANIFEST_VERSION,
    },
    [`${PACKAGE_IDENTIFIER}.installer.yaml`]: {
      ...common,
      Scope: 'user',
      UpgradeBehavior: 'install',
      Protocols: ['corvix'],
      Installers: installers.map(({ file, type, sha256 }) => ({
        Architecture: 'x64',
        InstallerType: type,
        InstallerUrl: `${origin}/downloads/${file}`,
        InstallerSha256: sha256,
      })),
      ManifestType: 'installer',
      ManifestVersion: MANIFEST_VERSION,
    },
    [`${PACKAGE_IDENTIFIER}.locale.${DEFAULT_LOCALE}.yaml`]: {
      ...common,
      PackageLocale: DEFAULT_LOCALE,
      Publisher: 'corvix',
      PublisherUrl: origin,
      PackageName: 'corvix',
      PackageUrl: `${origin}/download/`,
      License: 'corvix terms of use',
      ShortDescription: 'AI workspace on the desktop',
      Moniker: 'corvix',
      ManifestType: 'defaultLocale',
      ManifestVersion: MANIFEST_VERSION,
    },
  };
}

/** Writes the manifests for the installers in `dir` into `dir`/winget/ and answers their names. */
export async function writeWinget({ dir, version, origin }) {
  const installers = [];
  for (const { file, type } of INSTALLERS) installers.push({ file, type, sha256: await sha256File(path.join(dir, file)) });
  const out = path.join(dir, 'winget');
  await rm(out, { recursive: true, force: true });
  await mkdir(out);
  const manifests = wingetManifests({ version, origin, installers });
  for (const [name, manifest] of Object.entries(manifests)) {
    const kind = manifest.ManifestType;
    const header = `# yaml-language-server: $schema=https://aka.ms/winget-manifest.${kind}.${MANIFEST_VERSION}.schema.json\n`;
    await writeFile(path.join(out, name), header + stringify(manifest, { lineWidth: 0 }));
  }
  return Object.keys(manifests);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { values } = parseArgs({ options: { dir: { type: 'string' }, version: { type: 'string' }, origin: { type: 'string' } } });
  if (!values.dir || !values.version || !values.origin) {
    console.error('winget: --dir DIR --version V --origin ORIGIN are needed');
    process.exit(2);
  }
  const names = await writeWinget(values);
  console.log(`winget manifests ${names.join(', ')} in ${path.join(values.dir, 'winget')}`);
}
