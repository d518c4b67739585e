// The download page: which packages of the release are there. The page as
// built knows the files it offers but not which of them exist; it asks the
// release manifest that the service publishes beside the packages and shows
// each package as it is: "Ready" with its size and a download link, or "Not
// yet available" without a link. The checksums link appears only when the
// checksum list is there. When the manifest cannot be read (no service behind
// the page, as in the desktop program's built-in copy, or a broken answer) no
// package is claimed: every status says "Unknown" and the page points to the
// live download page.

import { CHECKSUMS_FILE, DOWNLOADS_PATH, MANIFEST_FILE, PACKAGE_FILES } from '../../lib/packages.mjs';

export const TEXTS = {
  ready: 'Ready',
  absent: 'Not yet available',
  unknown: 'Unknown',
  failed: 'The list of packages could not be loaded, so no package is shown as ready here. See ',
  failedLink: 'the download page',
};

/** A manifest longer than this is not read. */
export const MANIFEST_MAX_FILES = 64;

const DIGEST = /^[0-9a-f]{64}$/;

/**
 * The files a release manifest lists, by name, or null when the value is not a
 * manifest: an object whose "files" is a list of { file, size, sha256 } with a
 * plain file name, a whole non-negative size and a SHA-256 in hexadecimal.
 * @param {unknown} value
 * @returns {Map<string, { size: number, sha256: string }> | null}
 */
export function readManifest(value) {
  if (!value || typeof value !== 'object' || !Array.isArray(value.files)) return null;
  if (value.files.length > MANIFEST_MAX_FILES) return null;
  const files = new Map();
  for (const entry of value.files) {
    if (!entry || typeof entry !== 'object') return null;
    const { file, size, sha256 } = entry;
    if (typeof file !== 'string' || !/^[A-Za-z0-9._-]+$/.test(file) || file.startsWith('.')) return null;
    if (!Number.isSafeInteger(size) || size < 0) return null;
    if (typeof sha256 !== 'string' || !DIGEST.test(sha256)) return null;
    files.set(file, { size, sha256 });
  }
  return files;
}

/** A size as the page shows it: "812 KB", "14.2 MB" (decimal units). */
export function formatSize(bytes) {
  if (bytes < 1000) return `${bytes} B`;
  if (bytes < 1e6) return `${Math.round(bytes / 1000)} KB`;
  if (bytes < 1e9) return `${(bytes / 1e6).toFixed(1)} MB`;
  return `${(bytes / 1e9).toFixed(2)} GB`;
}

/**
 * What the page shows for a file: ready (with its size) when the manifest
 * lists it, absent when the manifest does not, unknown without a manifest.
 * @param {Map<string, { size: number }> | null} files
 * @param {string} file
 */
export function fileState(files, file) {
  if (!files) return { state: 'unknown' };
  const entry = files.get(file);
  return entry ? { state: 'ready', size: entry.size } : { state: 'absent' };
}

/** A matrix row is ready when every file it stands for is. */
export function rowState(files, rowFiles) {
  const states = rowFiles.map((file) => fileState(files, file).state);
  if (states.includes('unknown')) return 'unknown';
  return states.every((s) => s === 'ready') ? 'ready' : 'absent';
}

/** Whether the checksum list is there: the manifest names it as its checksums. */
export function hasChecksums(manifest) {
  return Boolean(manifest && typeof manifest === 'object' && manifest.checksums === CHECKSUMS_FILE);
}

function badge(doc, state) {
  const span = doc.createElement('span');
  span.className = state === 'ready' ? 'ok' : 'wait';
  span.textContent = TEXTS[state];
  return span;
}

function showPackage(doc, row, files) {
  const file = row.getAttribute('data-package');
  const { state, size } = fileState(files, file);
  const slot = row.querySelector('[data-slot]');
  const status = row.querySelector('[data-status]');
  status.replaceChildren();
  if (state === 'ready') {
    const link = doc.createElement('a');
    link.className = 'button';
    link.href = DOWNLOADS_PATH + file;
    link.setAttribute('aria-label', `Download ${file}`);
    link.textContent = 'Download';
    slot.replaceChildren(link);
    status.append(' · ', badge(doc, 'ready'), ` ${formatSize(size)}`);
  } else {
    slot.replaceChildren(badge(doc, state));
  }
}

/**
 * Shows the manifest on the page (null: it could not be read).
 * @param {Document} doc
 * @param {unknown} manifest
 * @param {string} livePage the address of the download page on the service
 */
export function showRelease(doc, manifest, livePage) {
  const files = readManifest(manifest);
  for (const row of doc.querySelectorAll('[data-package]')) {
    if (PACKAGE_FILES.includes(row.getAttribute('data-package'))) showPackage(doc, row, files);
  }
  for (const cell of doc.querySelectorAll('[data-row-files]')) {
    cell.replaceChildren(badge(doc, rowState(files, cell.getAttribute('data-row-files').split(' '))));
  }
  const checksums = doc.getElementById('checksums');
  if (checksums) checksums.hidden = !(files && hasChecksums(manifest));
  const note = doc.getElementById('release-state');
  if (note) {
    note.replaceChildren();
    note.hidden = Boolean(files);
    if (!files) {
      const link = doc.createElement('a');
      link.href = livePage;
      link.textContent = TEXTS.failedLink;
      note.append(TEXTS.failed, link, '.');
    }
  }
}

/**
 * Reads the release manifest from the service that serves the page and shows it.
 * @param {Window & typeof globalThis} win
 * @param {string} livePage
 */
export async function startDownloadPage(win, livePage) {
  let manifest = null;
  try {
    const response = await win.fetch(DOWNLOADS_PATH + MANIFEST_FILE, { cache: 'no-cache', credentials: 'omit' });
    if (response.ok) manifest = await response.json();
  } catch {
    manifest = null;
  }
  showRelease(win.document, manifest, livePage);
}
