// Rules for files waiting to go with the next prompt: what is accepted, how a
// file is described, the refusal texts, size text and the names given to
// pasted screenshots. No DOM and no file reading here.

export const FILE_LIMIT = 50;
export const FILE_SIZE_LIMIT = 100 * 1024 * 1024;
export const TEXT_LIMIT = 60000;
export const FALLBACK_TYPE = 'application/octet-stream';

// Installers and executables are refused by name, whatever the browser says
// their type is.
const EXECUTABLE = /\.(app|bat|cmd|com|dmg|exe|msi|pkg|scr)$/i;
const TEXT_NAMES = /\.(txt|md|csv|tsv|json|js|ts|tsx|jsx|css|html|xml|py|go|rs|java|php|rb|sql|yaml|yml)$/i;
// Browsers name a pasted screenshot "image.png" (or give it no name); those
// get a generated name so two pastes can be told apart.
const GENERIC_PASTED_NAME = /^image\.(png|jpg|jpeg|gif|webp|bmp|avif)$/i;

const PASTED_EXTENSIONS = Object.freeze({
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/bmp': 'bmp',
  'image/avif': 'avif',
});

export const REFUSALS = Object.freeze({
  limit: () => `Only ${FILE_LIMIT} files can be attached to one request.`,
  size: (name) => `${name} is larger than 100 MB.`,
  executable: (name) => `${name} is an executable package and cannot be attached.`,
  duplicate: (name) => `${name} is already attached.`,
  unreadable: (name) => `${name} could not be read. Remove it and try again.`,
});

export const STATUS = Object.freeze({ image: 'Preview ready', text: 'Text parsed', file: 'Metadata ready', pending: 'Ready' });

export const isExecutableName = (name) => EXECUTABLE.test(String(name ?? ''));

/** Text-like by media type or by name; an image never counts as text. */
export function isTextLike(name, type) {
  const media = String(type ?? '');
  if (media.startsWith('image/')) return false;
  return media.startsWith('text/') || TEXT_NAMES.test(String(name ?? ''));
}

/** "image", "text" or "file" for a name and media type. */
export function attachmentKind(name, type) {
  if (String(type ?? '').startsWith('image/')) return 'image';
  return isTextLike(name, type) ? 'text' : 'file';
}

/**
 * The first check a file fails, or null when it may be added: `text` is the
 * refusal, `stop` says that no later file can be added either (the list is
 * full). `pending` is the list of attachments already waiting.
 * @returns {{ text: string, stop: boolean } | null}
 */
export function refusalFor(file, pending) {
  const name = String(file.name ?? '');
  const size = Number(file.size) || 0;
  if (pending.length >= FILE_LIMIT) return { text: REFUSALS.limit(), stop: true };
  if (size > FILE_SIZE_LIMIT) return { text: REFUSALS.size(name), stop: false };
  if (isExecutableName(name)) return { text: REFUSALS.executable(name), stop: false };
  if (pending.some((a) => a.name === name && a.size === size)) return { text: REFUSALS.duplicate(name), stop: false };
  return null;
}

function randomBase36(length) {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

export function attachmentId(now = Date.now()) {
  return `file-${now.toString(36)}-${randomBase36(4)}`;
}

/** The record of a file before its content is read. */
export function describeFile(file, now = Date.now()) {
  const type = file.type || FALLBACK_TYPE;
  const kind = attachmentKind(file.name, type);
  return {
    id: attachmentId(now),
    name: String(file.name ?? ''),
    size: Number(file.size) || 0,
    type,
    kind,
    parseStatus: kind === 'file' ? STATUS.file : STATUS.pending,
  };
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** "0 B", "1023 B", "1.5 KB", "10 KB", "1.0 MB": one decimal below 10, none from 10 up or in bytes. */
export function formatSize(bytes) {
  let value = Number(bytes);
  if (!Number.isFinite(value) || value <= 0) return '0 B';
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text = value >= 10 || unit === 0 ? String(Math.round(value)) : value.toFixed(1);
  return `${text} ${UNITS[unit]}`;
}

const two = (n) => String(n).padStart(2, '0');

/**
 * "pasted-image-20260723-091502-2.png": the UTC time to the second, the
 * clipboard position plus one unless it is the first item, the extension of
 * the media type (png for anything unknown).
 */
export function pastedImageName(type, position, now = new Date()) {
  const stamp =
    `${now.getUTCFullYear()}${two(now.getUTCMonth() + 1)}${two(now.getUTCDate())}` +
    `-${two(now.getUTCHours())}${two(now.getUTCMinutes())}${two(now.getUTCSeconds())}`;
  const suffix = position ? `-${position + 1}` : '';
  const extension = PASTED_EXTENSIONS[String(type ?? '').toLowerCase()] || 'png';
  return `pasted-image-${stamp}${suffix}.${extension}`;
}

/** Whether a pasted image keeps its own name. */
export function keepsPastedName(name) {
  const text = String(name ?? '');
  return text !== '' && !GENERIC_PASTED_NAME.test(text);
}

/** "3 attachments ready" / "1 attachment ready". */
export function readyAnnouncement(count) {
  return `${count} attachment${count === 1 ? '' : 's'} ready`;
}

export function pastedToast(count) {
  return `${count} pasted image${count === 1 ? '' : 's'} attached.`;
}
