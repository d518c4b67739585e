// The download page in chromium: it shows what the service's release manifest
// lists, and claims nothing when the manifest cannot be read.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/suite.mjs';

const MANIFEST = '/downloads/release.json';
const DIGEST = 'b'.repeat(64);

async function packages(page) {
  await page.waitForFunction(() => !document.querySelector('[data-slot]').textContent.includes('Checking'));
  return page.evaluate(() => ({
    rows: [...document.querySelectorAll('.pkg')].map((row) => [
      row.getAttribute('data-package'),
      row.querySelector('small').textContent,
      row.querySelector('[data-slot] a')?.getAttribute('href') ?? row.querySelector('[data-slot]').textContent,
      row.querySelector('.ok, .wait').className,
    ]),
    matrix: [...document.querySelectorAll('tbody td:last-child span span')].map((s) => `${s.className} ${s.textContent}`),
    checksums: getComputedStyle(document.getElementById('checksums')).display !== 'none',
    note: document.getElementById('release-state').hidden ? '' : document.getElementById('release-state').textContent,
  }));
}

describe('download page', () => {
  const suite = pageSuite();

  test('packages of the release are ready with their size, the others are not yet available', async () => {
    suite.site.route(`GET ${MANIFEST}`, { status: 200, json: {
      version: '0.1.0', checksums: 'SHA256SUMS.txt', checksums_sha256: DIGEST,
      files: [
        { file: 'corvix-desktop-linux-x64.deb', size: 9_400_000, sha256: DIGEST },
        { file: 'corvix-desktop-linux-x64.rpm', size: 9_800_000, sha256: DIGEST },
        { file: 'corvix-desktop-windows-x64.exe', size: 6_100_000, sha256: DIGEST },
      ],
      not_available: [{ file: 'corvix-desktop-macos-universal.dmg', reason: 'x' }],
    } });
    const { page } = await suite.open();
    await page.goto(`${suite.site.origin}/download/`);
    const shown = await packages(page);
    assert.deepEqual(shown.rows, [
      ['corvix-desktop-macos-universal.dmg', 'macOS 12 or newer', 'Not yet available', 'wait'],
      ['corvix-desktop-windows-x64.exe', 'Windows x64 NSIS installer · Ready 6.1 MB', '/downloads/corvix-desktop-windows-x64.exe', 'ok'],
      ['corvix-desktop-windows-x64.msi', 'Windows x64 MSI installer', 'Not yet available', 'wait'],
      ['corvix-desktop-linux-x64.AppImage', 'Portable Linux x64', 'Not yet available', 'wait'],
      ['corvix-desktop-linux-x64.deb', 'Debian and Ubuntu · Ready 9.4 MB', '/downloads/corvix-desktop-linux-x64.deb', 'ok'],
      ['corvix-desktop-linux-x64.rpm', 'Fedora, RHEL and openSUSE · Ready 9.8 MB', '/downloads/corvix-desktop-linux-x64.rpm', 'ok'],
    ]);
    assert.deepEqual(shown.matrix, ['wait Not yet available', 'wait Not yet available', 'wait Not yet available', 'ok Ready', 'ok Ready']);
    assert.equal(shown.checksums, true);
    assert.equal(shown.note, '');
  });

  test('without a manifest no package is claimed and the live page is named', async () => {
    const { page } = await suite.open();
    await page.goto(`${suite.site.origin}/download/`);
    const shown = await packages(page);
    assert.ok(shown.rows.every(([, , slot, kind]) => slot === 'Unknown' && kind === 'wait'), JSON.stringify(shown.rows));
    assert.ok(shown.matrix.every((cell) => cell === 'wait Unknown'));
    assert.equal(shown.checksums, false);
    assert.match(shown.note, /could not be loaded/);
    assert.equal(await page.getAttribute('#release-state a', 'href'), `${suite.config.origin}/download/`);
    assert.deepEqual(suite.site.calls(MANIFEST).map((c) => c.method), ['GET']);
  });
});
