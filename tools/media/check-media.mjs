#!/usr/bin/env node
// Checks the committed media against the inventory: every file present and of
// the right kind and size in pixels (and seconds, for the previews), nothing
// extra in the media folders, the one shared poster byte-identical to its
// gallery image and no other two files alike, the manifest equal to the real
// file sizes, and the whole set within its size budget. Needs only Node.
//
//   node tools/media/check-media.mjs [PUBLIC-DIR]
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expectedFiles, buildManifest, SHARED_POSTER, MANIFEST, GALLERY_DIR, STORY_DIR, VIDEO_DIR } from './lib/inventory.mjs';
import { pngSize, webmInfo } from './lib/probe.mjs';

// The media ride inside the program, so the set has a hard ceiling.
export const BUDGET_BYTES = 20 * 1024 * 1024;
const DURATION_TOLERANCE = 0.05;
const BRAND_MARKS = ['assets/orb.svg', 'assets/assistant.svg'];

export function checkMedia(publicDir) {
  const problems = [];
  const expected = expectedFiles();
  const hashes = new Map();
  let bytes = 0;
  for (const f of expected) {
    const file = path.join(publicDir, f.path);
    if (!existsSync(file)) {
      problems.push(`${f.path}: missing`);
      continue;
    }
    const buf = readFileSync(file);
    bytes += buf.length;
    const hash = createHash('sha256').update(buf).digest('hex');
    hashes.set(hash, [...(hashes.get(hash) ?? []), f.path]);
    try {
      if (f.kind === 'png') {
        const { width, height } = pngSize(buf);
        if (width !== f.width || height !== f.height) problems.push(`${f.path}: ${width} x ${height}, expected ${f.width} x ${f.height}`);
      } else if (f.kind === 'webm') {
        const v = webmInfo(buf);
        if (v.docType !== 'webm') problems.push(`${f.path}: document type ${v.docType}, expected webm`);
        if (v.codec !== 'V_VP9' && v.codec !== 'V_VP8') problems.push(`${f.path}: codec ${v.codec}, expected VP9 or VP8`);
        if (v.width !== f.width || v.height !== f.height) problems.push(`${f.path}: ${v.width} x ${v.height}, expected ${f.width} x ${f.height}`);
        if (v.seconds === null || !(v.seconds > 0)) problems.push(`${f.path}: no duration`);
        else if (f.seconds && Math.abs(v.seconds - f.seconds) > DURATION_TOLERANCE) problems.push(`${f.path}: ${v.seconds.toFixed(3)} s, expected ${f.seconds} s`);
      }
    } catch (err) {
      problems.push(`${f.path}: ${err.message}`);
    }
  }

  const known = new Set(expected.map((f) => f.path));
  for (const dir of [GALLERY_DIR, STORY_DIR, VIDEO_DIR]) {
    const abs = path.join(publicDir, dir);
    if (!existsSync(abs)) continue;
    for (const name of readdirSync(abs)) {
      if (!known.has(`${dir}/${name}`)) problems.push(`${dir}/${name}: not a media file of the site`);
    }
  }

  const pair = [SHARED_POSTER.from, SHARED_POSTER.to].sort().join(' = ');
  let pairFound = false;
  for (const paths of hashes.values()) {
    if (paths.length < 2) continue;
    if (paths.sort().join(' = ') === pair) pairFound = true;
    else problems.push(`identical files: ${paths.join(', ')}`);
  }
  const both = [SHARED_POSTER.from, SHARED_POSTER.to].every((p) => existsSync(path.join(publicDir, p)));
  if (both && !pairFound) problems.push(`${SHARED_POSTER.to}: differs from ${SHARED_POSTER.from}`);

  const manifestFile = path.join(publicDir, MANIFEST);
  if (existsSync(manifestFile)) {
    let manifest = null;
    try {
      manifest = JSON.parse(readFileSync(manifestFile, 'utf8'));
    } catch (err) {
      problems.push(`${MANIFEST}: ${err.message}`);
    }
    if (manifest) {
      const sizeOf = (rel) => (existsSync(path.join(publicDir, rel)) ? statSync(path.join(publicDir, rel)).size : 0);
      const want = buildManifest(sizeOf, manifest);
      if (Number.isNaN(Date.parse(manifest.generatedAt)) || !/^\d{4}-\d\d-\d\dT/.test(manifest.generatedAt ?? '')) {
        problems.push(`${MANIFEST}: generatedAt is not an ISO 8601 timestamp`);
      }
      for (const key of Object.keys(want)) {
        if (key === 'generatedAt') continue;
        if (JSON.stringify(manifest[key]) !== JSON.stringify(want[key])) {
          problems.push(`${MANIFEST}: ${key} does not match the files (${describeDiff(manifest[key], want[key])})`);
        }
      }
      const extra = Object.keys(manifest).filter((k) => !(k in want));
      if (extra.length) problems.push(`${MANIFEST}: unexpected members ${extra.join(', ')}`);
    }
  }

  for (const mark of BRAND_MARKS) {
    const file = path.join(publicDir, mark);
    if (!existsSync(file)) problems.push(`${mark}: missing`);
    else if (!/^<svg [^>]*viewBox="0 0 \d+ \d+"/.test(readFileSync(file, 'utf8'))) problems.push(`${mark}: not an SVG document with a viewBox`);
  }

  if (bytes > BUDGET_BYTES) problems.push(`media set is ${bytes} bytes, over the ${BUDGET_BYTES}-byte budget`);
  return { problems, files: expected.length, bytes };
}

function describeDiff(have, want) {
  if (Array.isArray(have) && Array.isArray(want)) {
    const i = want.findIndex((w, n) => JSON.stringify(w) !== JSON.stringify(have[n]));
    if (i >= 0) return `entry ${i}: has ${JSON.stringify(have[i])}, files say ${JSON.stringify(want[i])}`;
  }
  return `has ${JSON.stringify(have)}, files say ${JSON.stringify(want)}`;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
  const dir = path.resolve(process.argv[2] ?? path.join(root, 'public'));
  const { problems, files, bytes } = checkMedia(dir);
  for (const p of problems) console.error(`media: ${p}`);
  console.log(`media: ${files} files, ${(bytes / 1048576).toFixed(2)} MiB, ${problems.length} problem(s)`);
  process.exit(problems.length ? 1 : 0);
}
