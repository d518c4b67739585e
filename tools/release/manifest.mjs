// Writes a release folder's checksum list and manifest over the packages the
// release command built there:
//   SHA256SUMS.txt  "<sha256>  <file>" per package, the form `sha256sum -c` reads
//   release.json    version, whether the Windows files are signed, each package's file, size and sha256, the
//                   checksum list's own size and digest, and the packages that are not
//                   available with the reason
// The download page and the service read release.json; the files the
// download page offers are listed, then the service's packages.
//
//   node tools/release/manifest.mjs --dir DIR --version V
//        [--unavailable FILE=REASON]... [--test-build] [--signed]
import { createHash } from 'node:crypto';
import { createReadStream, existsSync } from 'node:fs';
import { stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { CHECKSUMS_FILE, MANIFEST_FILE, PACKAGE_FILES, SERVICE_PACKAGE_FILES } from '../../site/lib/packages.mjs';

/** Said of a package that the release command did not build and gave no reason for. */
export const NOT_BUILT = 'not built';

/** The checksum list: one line per package, in the page's order. */
export function checksumsText(entries) {
  return entries.map(({ file, sha256 }) => `${sha256}  ${file}\n`).join('');
}

/**
 * The manifest of a release.
 * @param {{ version: string, entries: {file: string, size: number, sha256: string}[],
 *   reasons?: Record<string, string>, checksumsSha256: string, checksumsSize: number, testBuild?: boolean,
 *   signed?: boolean }} release
 * `signed` says whether the Windows files carry an Authenticode signature.
 */
export function releaseManifest({
  version, entries, reasons = {}, checksumsSha256, checksumsSize, testBuild = false, signed = false,
}) {
  const built = new Set(entries.map((e) => e.file));
  return {
    version,
    ...(testBuild ? { test_build: true } : {}),
    signed,
    checksums: CHECKSUMS_FILE,
    checksums_size: checksumsSize,
    checksums_sha256: checksumsSha256,
    files: entries.map(({ file, size, sha256 }) => ({ file, size, sha256 })),
    not_available: PACKAGE_FILES.filter((f) => !built.has(f)).map((file) => ({ file, reason: reasons[file] ?? NOT_BUILT })),
  };
}

/** FILE=REASON arguments as a table; a file the page does not offer is an error. */
export function parseReasons(args) {
  const reasons = {};
  for (const arg of args) {
    const at = arg.indexOf('=');
    const file = at < 0 ? arg : arg.slice(0, at);
    if (!PACKAGE_FILES.includes(file)) throw new Error(`--unavailable: ${file} is not a package of the download page`);
    reasons[file] = at < 0 ? NOT_BUILT : arg.slice(at + 1);
  }
  return reasons;
}

function sha256Text(text) {
  return createHash('sha256').update(text).digest('hex');
}

async function sha256File(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

/** Hashes the packages present in `dir` and writes the checksum list and the manifest; answers the manifest. */
export async function writeRelease({ dir, version, reasons = {}, testBuild = false, signed = false }) {
  const entries = [];
  for (const file of [...PACKAGE_FILES, ...SERVICE_PACKAGE_FILES]) {
    const full = path.join(dir, file);
    if (!existsSync(full)) continue;
    entries.push({ file, size: (await stat(full)).size, sha256: await sha256File(full) });
  }
  const checksums = checksumsText(entries);
  await writeFile(path.join(dir, CHECKSUMS_FILE), checksums);
  const manifest = releaseManifest({
    version, entries, reasons, checksumsSha256: sha256Text(checksums), checksumsSize: Buffer.byteLength(checksums), testBuild, signed,
  });
  await writeFile(path.join(dir, MANIFEST_FILE), `${JSON.stringify(manifest, null, 2)}\n`);
  return manifest;
}

async function main() {
  const { values } = parseArgs({
    options: {
      dir: { type: 'string' },
      version: { type: 'string' },
      unavailable: { type: 'string', multiple: true, default: [] },
      'test-build': { type: 'boolean', default: false },
      signed: { type: 'boolean', default: false },
    },
  });
  if (!values.dir || !values.version) throw new Error('usage: manifest.mjs --dir DIR --version V [--unavailable FILE=REASON]... [--test-build] [--signed]');
  const manifest = await writeRelease({
    dir: values.dir, version: values.version, reasons: parseReasons(values.unavailable), testBuild: values['test-build'],
    signed: values.signed,
  });
  console.log(manifest.signed ? 'signed     the Windows files (Authenticode)' : 'unsigned   the Windows files carry no signature');
  for (const { file, size } of manifest.files) console.log(`built      ${file} (${size} bytes)`);
  for (const { file, reason } of manifest.not_available) console.log(`not built  ${file}: ${reason}`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  main().catch((error) => {
    console.error(`manifest: ${error.message}`);
    process.exit(1);
  });
}
