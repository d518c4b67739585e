// Rules of the download page: which manifests it believes, and what it shows
// for each package and matrix row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  fileState, formatSize, hasChecksums, MANIFEST_MAX_FILES, readManifest, rowState, showRelease, TEXTS,
} from '../../../site/pages/download/page.mjs';

const DIGEST = 'a'.repeat(64);
const DEB = 'corvix-desktop-linux-x64.deb';
const RPM = 'corvix-desktop-linux-x64.rpm';
const EXE = 'corvix-desktop-windows-x64.exe';
const MSI = 'corvix-desktop-windows-x64.msi';
const entry = (file, size = 10) => ({ file, size, sha256: DIGEST });

test('manifests the page believes, and those it does not', () => {
  const rows = [
    // [label, value, files listed or null]
    ['two packages', { files: [entry(DEB), entry(RPM, 0)] }, [DEB, RPM]],
    ['no packages', { files: [] }, []],
    ['not an object', 'files', null],
    ['no list', { files: {} }, null],
    ['null entry', { files: [null] }, null],
    ['path in the name', { files: [entry('../etc/passwd')] }, null],
    ['hidden name', { files: [entry('.deb')] }, null],
    ['size as text', { files: [{ file: DEB, size: '10', sha256: DIGEST }] }, null],
    ['negative size', { files: [entry(DEB, -1)] }, null],
    ['fractional size', { files: [entry(DEB, 1.5)] }, null],
    ['short digest', { files: [{ file: DEB, size: 1, sha256: 'abc' }] }, null],
    ['upper-case digest', { files: [{ file: DEB, size: 1, sha256: 'A'.repeat(64) }] }, null],
    ['too many entries', { files: Array.from({ length: MANIFEST_MAX_FILES + 1 }, (_, i) => entry(`f${i}`)) }, null],
  ];
  for (const [label, value, files] of rows) {
    const got = readManifest(value);
    assert.deepEqual(got && [...got.keys()], files, label);
  }
});

test('package and matrix states', () => {
  const files = readManifest({ files: [entry(DEB, 14_200_000), entry(EXE)] });
  assert.deepEqual(fileState(files, DEB), { state: 'ready', size: 14_200_000 });
  assert.deepEqual(fileState(files, RPM), { state: 'absent' });
  assert.deepEqual(fileState(null, DEB), { state: 'unknown' });
  const rows = [
    // [files of the row, manifest files, state]
    [[DEB], files, 'ready'],
    [[RPM], files, 'absent'],
    [[EXE, MSI], files, 'absent'],
    [[EXE, MSI], readManifest({ files: [entry(EXE), entry(MSI)] }), 'ready'],
    [[DEB], null, 'unknown'],
  ];
  for (const [rowFiles, manifestFiles, state] of rows) assert.equal(rowState(manifestFiles, rowFiles), state, rowFiles.join());
  assert.equal(hasChecksums({ checksums: 'SHA256SUMS.txt' }), true);
  assert.equal(hasChecksums({ files: [] }), false);
  const sizes = [[0, '0 B'], [999, '999 B'], [1000, '1 KB'], [812_400, '812 KB'], [14_249_999, '14.2 MB'], [2_500_000_000, '2.50 GB']];
  for (const [bytes, text] of sizes) assert.equal(formatSize(bytes), text, String(bytes));
});

const PAGE = `<section id="downloads"><a id="checksums" href="/downloads/SHA256SUMS.txt" hidden>SHA256 checksums</a>
<p id="release-state">Checking</p></section>
<div class="pkg" data-package="${DEB}"><code>${DEB}</code><small>Debian<span data-status></span></small><span data-slot>…</span></div>
<div class="pkg" data-package="${RPM}"><code>${RPM}</code><small>Fedora<span data-status></span></small><span data-slot>…</span></div>
<table><tr><td><span data-row-files="${DEB}">…</span></td><td><span data-row-files="${EXE} ${MSI}">…</span></td></tr></table>`;

function shown(manifest) {
  const { document } = new JSDOM(PAGE).window;
  showRelease(document, manifest, 'https://corvix.test/download/');
  const row = (file) => document.querySelector(`[data-package="${file}"]`);
  return {
    deb: [row(DEB).querySelector('small').textContent, row(DEB).querySelector('[data-slot]').innerHTML],
    rpm: [row(RPM).querySelector('small').textContent, row(RPM).querySelector('[data-slot]').innerHTML],
    matrix: [...document.querySelectorAll('[data-row-files]')].map((c) => c.innerHTML),
    checksums: !document.getElementById('checksums').hidden,
    note: document.getElementById('release-state'),
  };
}

test('the page shows what the manifest lists, and no claim without one', () => {
  const ready = shown({ checksums: 'SHA256SUMS.txt', files: [entry(DEB, 14_200_000)] });
  assert.deepEqual(ready.deb, ['Debian · Ready 14.2 MB',
    `<a class="button" href="/downloads/${DEB}" aria-label="Download ${DEB}">Download</a>`]);
  assert.deepEqual(ready.rpm, ['Fedora', `<span class="wait">${TEXTS.absent}</span>`]);
  assert.deepEqual(ready.matrix, ['<span class="ok">Ready</span>', `<span class="wait">${TEXTS.absent}</span>`]);
  assert.equal(ready.checksums, true);
  assert.equal(ready.note.hidden, true);

  const empty = shown({ files: [] });
  assert.equal(empty.checksums, false, 'no checksum list without packages');
  assert.deepEqual(empty.deb[1], `<span class="wait">${TEXTS.absent}</span>`);

  for (const broken of [null, { files: 'x' }]) {
    const unknown = shown(broken);
    assert.deepEqual(unknown.deb, ['Debian', `<span class="wait">${TEXTS.unknown}</span>`]);
    assert.deepEqual(unknown.matrix, Array(2).fill(`<span class="wait">${TEXTS.unknown}</span>`));
    assert.equal(unknown.checksums, false);
    assert.equal(unknown.note.hidden, false);
    assert.equal(unknown.note.querySelector('a').href, 'https://corvix.test/download/');
  }
});
