// Attachments waiting for the next prompt: files chosen in the picker,
// dropped on the composer or pasted into the prompt. Images are read as data
// URLs and text-like files as text; other files are only described. The list
// lives in memory until the next send, a new chat or clearing local data.
import { state } from '../state/state.js';
import {
  TEXT_LIMIT, STATUS, refusalFor, describeFile, keepsPastedName, pastedImageName, readyAnnouncement, pastedToast, REFUSALS,
} from '../state/attachments.js';
import { refs } from '../views/refs.js';
import { renderPills, renderFileTable } from '../views/attachments.js';
import { toast } from '../lib/toast.js';
import { announce } from '../views/announce.js';
import { syncComposerState } from './composer.js';

function removeAttachment(id) {
  state.attachments = state.attachments.filter((record) => record.id !== id);
  renderAttachments();
  syncComposerState();
}

export function renderAttachments() {
  if (refs.attachmentList) renderPills(refs.attachmentList, state.attachments, removeAttachment);
  if (refs.fileTable) renderFileTable(refs.fileTable, state.attachments);
}

/** Drops the waiting attachments and redraws the strip. */
export function clearAttachments() {
  state.attachments = [];
  renderAttachments();
}

/** Takes the waiting attachments for a request and empties the list. */
export function takeAttachments() {
  const taken = state.attachments;
  state.attachments = [];
  renderAttachments();
  return taken;
}

function readWith(file, method) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error || new Error('read failed'));
    reader.onabort = () => reject(new Error('read aborted'));
    reader[method](file);
  });
}

/** The record for an accepted file with its content read; rejects when the file cannot be read. */
async function readAttachment(file) {
  const record = describeFile(file);
  if (record.kind === 'image') {
    record.dataUrl = await readWith(file, 'readAsDataURL');
    record.parseStatus = STATUS.image;
  } else if (record.kind === 'text') {
    const text = typeof file.text === 'function' ? await file.text() : await readWith(file, 'readAsText');
    record.text = text.slice(0, TEXT_LIMIT);
    record.parseStatus = STATUS.text;
  }
  return record;
}

// Calls run one after the other, so a drop made while an earlier batch is
// still being read is checked against the files that batch added.
let queue = Promise.resolve();

/**
 * Reads and adds the acceptable files of a file list or array, one at a time,
 * and reports refusals. Resolves to `{ added, refused }` (refusal texts).
 */
export function handleFiles(files) {
  const run = queue.then(() => addFiles(files));
  queue = run.catch(() => {});
  return run;
}

async function addFiles(files) {
  const list = files ? [...files] : [];
  const refused = [];
  let added = 0;
  for (const file of list) {
    const refusal = refusalFor(file, state.attachments);
    if (refusal) {
      refused.push(refusal.text);
      if (refusal.stop) break;
      continue;
    }
    try {
      state.attachments.push(await readAttachment(file));
      added += 1;
    } catch {
      refused.push(REFUSALS.unreadable(String(file.name ?? '')));
    }
  }
  renderAttachments();
  syncComposerState();
  if (refused.length) {
    toast(refused[0]);
    announce(refused.join(' '));
  } else if (list.length) {
    announce(readyAnnouncement(list.length));
  }
  return { added, refused };
}

/**
 * A pasted image under its own name, or under a generated one when the
 * browser gave none or the generic "image.png". Copied into a new file so the
 * name sticks; the original is used when the copy cannot be made.
 */
export function normalizePastedImageFile(file, position, now = new Date()) {
  const name = keepsPastedName(file.name) ? file.name : pastedImageName(file.type, position, now);
  try {
    return new File([file], name, { type: file.type || 'image/png', lastModified: file.lastModified || now.getTime() });
  } catch {
    return file;
  }
}

/**
 * The images of a clipboard: its file items of an image type, numbered by
 * their position among all items; without such items, the image files of its
 * file list, numbered within those.
 */
export function pastedImageFiles(data, now = new Date()) {
  const images = [];
  [...(data.items || [])].forEach((item, index) => {
    if (item.kind !== 'file' || !String(item.type || '').startsWith('image/')) return;
    const file = item.getAsFile();
    if (file) images.push(normalizePastedImageFile(file, index, now));
  });
  if (images.length) return images;
  return [...(data.files || [])]
    .filter((file) => String(file.type || '').startsWith('image/'))
    .map((file, index) => normalizePastedImageFile(file, index, now));
}

/** Puts text into the prompt in place of the selection, as typing would. */
function insertIntoPrompt(prompt, text) {
  const value = prompt.value;
  const known = Number.isInteger(prompt.selectionStart) && Number.isInteger(prompt.selectionEnd);
  const start = known ? prompt.selectionStart : value.length;
  const end = known ? prompt.selectionEnd : value.length;
  prompt.value = value.slice(0, start) + text + value.slice(end);
  const caret = start + text.length;
  prompt.setSelectionRange(caret, caret);
  prompt.dispatchEvent(new Event('input', { bubbles: true }));
}

/** The prompt's paste handler: text goes in at the caret, images become attachments. */
export async function handlePaste(event) {
  const data = event.clipboardData;
  if (!data) return;
  const text = data.getData('text/plain') || '';
  const images = pastedImageFiles(data);
  if (!text && !images.length) return;
  event.preventDefault();
  if (text) insertIntoPrompt(refs.prompt, text);
  if (!images.length) return;
  const result = await handleFiles(images);
  if (!result.refused.length) toast(pastedToast(images.length));
}
