// Copying text and saving text files, shared by the reply actions and the
// panels.
import { toast } from './toast.js';

/** Copies `value`; rejects with "Copy command was rejected." when every way fails. */
export async function copyText(value) {
  const text = String(value ?? '');
  const clipboard = globalThis.navigator?.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    try {
      await clipboard.writeText(text);
      return;
    } catch {
      /* fall back to the copy command below */
    }
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.readOnly = true;
  area.setAttribute('aria-hidden', 'true');
  Object.assign(area.style, { position: 'fixed', top: '0', left: '0', opacity: '0' });
  document.body.append(area);
  let copied = false;
  try {
    area.select();
    copied = typeof document.execCommand === 'function' && document.execCommand('copy');
  } catch {
    copied = false;
  } finally {
    area.remove();
  }
  if (!copied) throw new Error('Copy command was rejected.');
}

/**
 * Offers `blob` as a file named `filename` through a temporary link; returns
 * the blob's object address, which the caller revokes.
 */
export function offerDownload(blob, filename) {
  const address = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = address;
  link.download = filename;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  return address;
}

/** Saves `content` as a file named `filename` through a temporary link. */
export function downloadText(filename, content, type) {
  const address = offerDownload(new Blob([String(content ?? '')], { type: type || 'text/plain' }), filename);
  setTimeout(() => URL.revokeObjectURL(address), 0);
  toast('Download prepared.');
}

/** Today's date in UTC as year-month-day. */
export function utcDate(now = new Date()) {
  return now.toISOString().slice(0, 10);
}
