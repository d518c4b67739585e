#!/usr/bin/env node
// Makes every image and film of the site from the vector scenes in this folder:
// SVG markup -> rsvg-convert -> PNG (reduced to a 256-colour palette with
// ImageMagick, which flat art survives unchanged and which keeps files small),
// and PNG frames -> ffmpeg -> WebM (VP9). Writes the media manifest last, from
// the real sizes of the files on disk. Development tool only: the outputs are
// committed and the build never runs this.
//
//   node tools/media/make-media.mjs [--only TEXT[,TEXT...]] [--out DIR] [--keep]
//
// --only renders just the outputs whose path contains one of the texts (the brand marks, the
// shared poster and the manifest are always brought up to date); --out writes
// somewhere other than public/; --keep leaves the frame folder for inspection.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { orbSvg, assistantSvg } from './lib/brand.mjs';
import {
  INNER_PAGES, mediaKey, GALLERY_NUMBERED, STORY_KEYS, PRODUCT_FILMS, GALLERY_DIR, STORY_DIR, VIDEO_DIR, MANIFEST,
  INNER_FILM, SHARED_POSTER, buildManifest,
} from './lib/inventory.mjs';
import { INNER } from './scenes/inner.mjs';
import { FILMS, innerFrame } from './scenes/films.mjs';
import { GALLERY, featureImage, flagshipImage, logoImage, storyImage } from './scenes/stills.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const FPS = 12;

function run(cmd, args, input) {
  const r = spawnSync(cmd, args, { input, maxBuffer: 64 << 20 });
  if (r.error) throw new Error(`${cmd}: ${r.error.message} (is it installed? see the media tools note in README.md)`);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr.toString().trim()}`);
  return r.stdout;
}

// SVG -> PNG. Stills are reduced to a palette without dithering; film frames
// stay full colour for the encoder.
function renderPng(svg, out, { palette = true } = {}) {
  mkdirSync(path.dirname(out), { recursive: true });
  if (!palette) {
    writeFileSync(out, run('rsvg-convert', ['--format=png'], svg));
    return;
  }
  const full = run('rsvg-convert', ['--format=png'], svg);
  // -strip and the excluded chunks keep timestamps out, so reruns give equal bytes.
  writeFileSync(out, run('convert', ['png:-', '-strip', '-dither', 'None', '-colors', '256',
    '-define', 'png:exclude-chunks=date,time', '-define', 'png:compression-level=9', `PNG8:-`], full));
}

// Renders `seconds * FPS` frames; a frame whose markup equals the one before it
// (the holds at the start and end of every film) reuses that frame's PNG.
function renderFilm(frameAt, seconds, out, work, { crf = 36 } = {}) {
  const dir = mkdtempSync(path.join(work, 'film-'));
  const count = Math.round(seconds * FPS);
  let last = null;
  let rendered = 0;
  for (let i = 0; i < count; i += 1) {
    const svg = frameAt(i / FPS);
    const file = path.join(dir, `f${String(i).padStart(4, '0')}.png`);
    if (svg === last) copyFileSync(path.join(dir, `f${String(i - 1).padStart(4, '0')}.png`), file);
    else { renderPng(svg, file, { palette: false }); rendered += 1; }
    last = svg;
  }
  mkdirSync(path.dirname(out), { recursive: true });
  // One thread and bit-exact muxing: the machine is shared, and reruns of
  // unchanged scenes produce the same bytes.
  run('ffmpeg', ['-y', '-hide_banner', '-loglevel', 'error', '-framerate', String(FPS), '-i', path.join(dir, 'f%04d.png'),
    '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuv420p', '-b:v', '0', '-crf', String(crf), '-deadline', 'good', '-cpu-used', '2',
    '-threads', '1', '-row-mt', '0', '-tile-columns', '0', '-g', String(FPS * 4), '-an',
    '-fflags', '+bitexact', '-flags:v', '+bitexact', '-map_metadata', '-1', out]);
  rmSync(dir, { recursive: true, force: true });
  return { count, rendered };
}

function jobs() {
  const list = [];
  const still = (rel, make) => list.push({ rel, kind: 'png', make });
  const film = (rel, frameAt, seconds, poster) => list.push({ rel, kind: 'webm', frameAt, seconds, poster });

  const byKey = new Map(INNER.map((s) => [s.key, s]));
  for (const slug of INNER_PAGES) {
    const key = mediaKey(slug);
    const subject = byKey.get(key);
    if (!subject) throw new Error(`no scene for content page ${slug}`);
    still(`${GALLERY_DIR}/ruva5-inner-${key}.png`, () => featureImage(subject));
    const poster = `${VIDEO_DIR}/ruva5-inner-${key}-poster.png`;
    film(`${VIDEO_DIR}/ruva5-inner-${key}.webm`, (t) => innerFrame(subject, t), INNER_FILM.seconds,
      poster === SHARED_POSTER.to ? null : { rel: poster, t: INNER_FILM.seconds });
  }
  const gallery = new Map(GALLERY.map((f) => [f.key, f]));
  for (const key of GALLERY_NUMBERED) {
    still(`${GALLERY_DIR}/${key}.png`, key === 'ruva5-10-flagship-hero' ? flagshipImage : () => featureImage(gallery.get(key)));
  }
  still(`${GALLERY_DIR}/ruva5-submission-logo.png`, logoImage);
  for (const key of STORY_KEYS) {
    still(`${STORY_DIR}/${key}.png`, () => storyImage(key, 1));
    still(`${STORY_DIR}/${key}-v2.png`, () => storyImage(key, 2));
  }
  const wf2 = FILMS['ruva5-workflow-v2'];
  film(`${STORY_DIR}/ruva5-workflow-v2.webm`, wf2.frame, wf2.seconds, { rel: `${STORY_DIR}/ruva5-workflow-poster-v2.png`, t: wf2.poster });
  const wf1 = FILMS['ruva5-workflow'];
  film(`${STORY_DIR}/ruva5-workflow.webm`, wf1.frame, wf1.seconds, null);
  for (const name of PRODUCT_FILMS) {
    const f = FILMS[`ruva-v5-${name}`];
    film(`${VIDEO_DIR}/ruva-v5-${name}.webm`, f.frame, f.seconds, { rel: `${VIDEO_DIR}/ruva-v5-${name}-poster.png`, t: f.poster });
  }
  return list;
}

function main() {
  const { values } = parseArgs({ options: { only: { type: 'string' }, out: { type: 'string' }, keep: { type: 'boolean' } } });
  const out = path.resolve(values.out ?? path.join(root, 'public'));
  const only = values.only?.split(',').filter(Boolean);
  const work = mkdtempSync(path.join(tmpdir(), 'corvix-media-'));
  const started = Date.now();
  try {
    mkdirSync(path.join(out, 'assets'), { recursive: true });
    writeFileSync(path.join(out, 'assets/orb.svg'), orbSvg());
    writeFileSync(path.join(out, 'assets/assistant.svg'), assistantSvg());
    for (const job of jobs()) {
      const wanted = [job.rel, job.poster?.rel].filter(Boolean);
      if (only && !wanted.some((r) => only.some((o) => r.includes(o)))) continue;
      const t0 = Date.now();
      if (job.kind === 'png') {
        renderPng(job.make(), path.join(out, job.rel));
        console.log(`${job.rel}  ${statSync(path.join(out, job.rel)).size} bytes  ${Date.now() - t0} ms`);
        continue;
      }
      const { count, rendered } = renderFilm(job.frameAt, job.seconds, path.join(out, job.rel), work);
      if (job.poster) renderPng(job.frameAt(job.poster.t), path.join(out, job.poster.rel));
      console.log(`${job.rel}  ${statSync(path.join(out, job.rel)).size} bytes  ${count} frames (${rendered} drawn)  ${((Date.now() - t0) / 1000).toFixed(1)} s`);
    }
    const from = path.join(out, SHARED_POSTER.from);
    if (existsSync(from)) {
      mkdirSync(path.dirname(path.join(out, SHARED_POSTER.to)), { recursive: true });
      copyFileSync(from, path.join(out, SHARED_POSTER.to));
    }
    writeManifest(out);
    console.log(`done in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  } finally {
    if (!values.keep) rmSync(work, { recursive: true, force: true });
    else console.log(`frames kept in ${work}`);
  }
}

function writeManifest(out) {
  const file = path.join(out, MANIFEST);
  const sizeOf = (rel) => {
    const p = path.join(out, rel);
    return existsSync(p) ? statSync(p).size : 0;
  };
  let previous = null;
  try { previous = JSON.parse(readFileSync(file, 'utf8')); } catch { /* first run */ }
  mkdirSync(path.dirname(file), { recursive: true });
  const epoch = process.env.SOURCE_DATE_EPOCH;
  const now = epoch ? new Date(Number(epoch) * 1000) : new Date();
  writeFileSync(file, `${JSON.stringify(buildManifest(sizeOf, previous, now), null, 2)}\n`);
}

main();
