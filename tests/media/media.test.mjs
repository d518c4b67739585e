// The committed media: every file the site carries is there with the right
// kind, size and duration, and the manifest records the real file sizes. The
// byte readers the check relies on are tested on small hand-made files, and the
// check itself on copies of the media with one fault each.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync, appendFileSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkMedia } from '../../tools/media/check-media.mjs';
import { pngSize, webmInfo } from '../../tools/media/lib/probe.mjs';
import { buildManifest, INNER_PAGES, MANIFEST, SHARED_POSTER } from '../../tools/media/lib/inventory.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const publicDir = path.join(root, 'public');

describe('committed media', () => {
  it('match the inventory, the manifest and the size budget', () => {
    const { problems, files, bytes } = checkMedia(publicDir);
    assert.deepEqual(problems, []);
    assert.equal(files, 85);
    assert.ok(bytes > 1_000_000, `media set of only ${bytes} bytes`);
  });

  it('list the content pages in page order, the comparison page by its route', () => {
    const manifest = JSON.parse(readFileSync(path.join(publicDir, MANIFEST), 'utf8'));
    assert.deepEqual(manifest.results.map((r) => r.slug), INNER_PAGES);
    const vs = manifest.results.find((r) => r.slug === 'vs/glm-5-2');
    assert.deepEqual([vs.image, vs.poster, vs.video], ['ruva5-inner-vs-glm-5-2.png', 'ruva5-inner-vs-glm-5-2-poster.png', 'ruva5-inner-vs-glm-5-2.webm']);
  });
});

// Minimal files built by hand: a PNG header and EBML trees.
function png(width, height) {
  const b = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(b, 0);
  b.writeUInt32BE(13, 8);
  b.write('IHDR', 12, 'latin1');
  b.writeUInt32BE(width, 16);
  b.writeUInt32BE(height, 20);
  return b;
}

function el(id, body, { unknownSize = false } = {}) {
  const idBytes = [];
  for (let v = id; v > 0; v = Math.floor(v / 256)) idBytes.unshift(v & 0xff);
  const size = unknownSize ? Buffer.from([0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff])
    : Buffer.from([0x40 | (body.length >> 8), body.length & 0xff]);
  return Buffer.concat([Buffer.from(idBytes), size, body]);
}
const u = (n, bytes = 1) => Buffer.from(Array.from({ length: bytes }, (_, i) => (n >> (8 * (bytes - 1 - i))) & 0xff));
const f32 = (v) => { const b = Buffer.alloc(4); b.writeFloatBE(v); return b; };
const f64 = (v) => { const b = Buffer.alloc(8); b.writeDoubleBE(v); return b; };

function webm({ docType = 'webm', duration = f64(8000), scale, codec = 'V_VP9', width = 1280, height = 720, unknownSize = false } = {}) {
  const info = Buffer.concat([scale === undefined ? Buffer.alloc(0) : el(0x2ad7b1, u(scale, 3)), duration ? el(0x4489, duration) : Buffer.alloc(0)]);
  const video = el(0xe0, Buffer.concat([el(0xb0, u(width, 2)), el(0xba, u(height, 2))]));
  const tracks = el(0x1654ae6b, el(0xae, Buffer.concat([el(0xd7, u(1)), el(0x86, Buffer.from(codec)), video])));
  const segment = el(0x18538067, Buffer.concat([el(0x1549a966, info), tracks, el(0x1f43b675, Buffer.alloc(20))]), { unknownSize });
  return Buffer.concat([el(0x1a45dfa3, el(0x4282, Buffer.from(docType))), segment]);
}

describe('byte readers', () => {
  it('read a PNG size and refuse what is not a PNG', () => {
    assert.deepEqual(pngSize(png(1672, 941)), { width: 1672, height: 941 });
    for (const bad of [Buffer.from('GIF89a....................'), png(1, 1).subarray(0, 20), Buffer.alloc(0)]) {
      assert.throws(() => pngSize(bad), /PNG/);
    }
  });

  const cases = [
    { name: '8-byte duration, default scale', file: webm(), want: { seconds: 8, codec: 'V_VP9', width: 1280, height: 720 } },
    { name: '4-byte duration', file: webm({ duration: f32(12000) }), want: { seconds: 12 } },
    { name: 'explicit timestamp scale', file: webm({ duration: f64(800), scale: 10_000_000 }), want: { seconds: 8 } },
    { name: 'segment of unknown size', file: webm({ unknownSize: true }), want: { seconds: 8, width: 1280 } },
    { name: 'no duration', file: webm({ duration: null }), want: { seconds: null } },
    { name: 'VP8 Matroska', file: webm({ docType: 'matroska', codec: 'V_VP8' }), want: { docType: 'matroska', codec: 'V_VP8' } },
  ];
  for (const c of cases) {
    it(`read a WebM: ${c.name}`, () => {
      const got = webmInfo(c.file);
      for (const [k, v] of Object.entries(c.want)) assert.equal(got[k], v, k);
    });
  }

  it('refuse a WebM that is cut short or is not EBML', () => {
    const whole = webm();
    for (const bad of [whole.subarray(0, whole.length - 30), Buffer.from('RIFF....WEBPVP8 '), Buffer.from([0x1a])]) {
      assert.throws(() => webmInfo(bad));
    }
  });
});

describe('manifest', () => {
  const sizes = (n) => () => n;
  it('keeps its timestamp while the files are unchanged and renews it when they change', () => {
    const first = buildManifest(sizes(100), null, new Date('2026-07-20T10:00:00Z'));
    assert.equal(first.generatedAt, '2026-07-20T10:00:00.000Z');
    assert.deepEqual([first.duration, first.fps, first.pageCount, first.uniqueImages, first.uniqueVideos], [8, 12, 16, 16, 16]);
    const again = buildManifest(sizes(100), first, new Date('2026-08-01T00:00:00Z'));
    assert.equal(again.generatedAt, first.generatedAt);
    const changed = buildManifest(sizes(101), first, new Date('2026-08-01T00:00:00Z'));
    assert.equal(changed.generatedAt, '2026-08-01T00:00:00.000Z');
    assert.equal(changed.results[0].videoBytes, 101);
  });
});

describe('check of the media', () => {
  let scratch;
  before(() => { scratch = mkdtempSync(path.join(tmpdir(), 'corvix-media-check-')); });
  after(() => rmSync(scratch, { recursive: true, force: true }));

  // Each fault is applied to a fresh copy of the media; the check must name it.
  const faults = [
    { name: 'a missing film', apply: (d) => unlinkSync(path.join(d, 'assets/ruva-videos/ruva-v5-swarm-lab.webm')), want: /ruva-v5-swarm-lab\.webm: missing/ },
    { name: 'an image of the wrong size', apply: (d) => writeFileSync(path.join(d, 'assets/ruva-story/long-context-v2.png'), png(1280, 720)), want: /long-context-v2\.png: 1280 x 720, expected 1672 x 941/ },
    { name: 'a shared poster that drifted', apply: (d) => appendFileSync(path.join(d, SHARED_POSTER.to), Buffer.from([0])), want: /differs from/ },
    { name: 'two posters alike', apply: (d) => cpSync(path.join(d, 'assets/ruva-videos/ruva5-inner-faq-poster.png'), path.join(d, 'assets/ruva-videos/ruva5-inner-tools-poster.png')), want: /identical files: .*ruva5-inner-faq-poster\.png.*ruva5-inner-tools-poster\.png/ },
    { name: 'a stray file', apply: (d) => writeFileSync(path.join(d, 'assets/ruva-gallery/notes.txt'), 'x'), want: /notes\.txt: not a media file/ },
    { name: 'a manifest size that is stale', apply: (d) => {
      const file = path.join(d, MANIFEST);
      const m = JSON.parse(readFileSync(file, 'utf8'));
      m.results[3].videoBytes += 1;
      writeFileSync(file, JSON.stringify(m));
    }, want: /results does not match the files \(entry 3/ },
  ];
  for (const f of faults) {
    it(`reports ${f.name}`, () => {
      const dir = mkdtempSync(path.join(scratch, 'copy-'));
      cpSync(path.join(publicDir, 'assets'), path.join(dir, 'assets'), { recursive: true });
      f.apply(dir);
      const { problems } = checkMedia(dir);
      assert.equal(problems.length >= 1, true, 'no problem reported');
      assert.ok(problems.some((p) => f.want.test(p)), problems.join('\n'));
    });
  }
});
