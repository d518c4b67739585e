// Local storage access: the key table and guarded reads and writes. Local
// storage can be missing, switched off, or full (about 5 MB per site); a
// failed write leaves the stored value as it was (setItem replaces a value
// whole or not at all), the in-memory state keeps the user's work, and the
// page is told once so it can say so.
import { SITE } from '../config.js';

/** Storage keys: the service's domain followed by a fixed suffix. */
export const STORAGE = Object.freeze({
  chats: `${SITE.storageKeyPrefix}.chats`,
  current: `${SITE.storageKeyPrefix}.currentChat`,
  tasks: `${SITE.storageKeyPrefix}.tasks`,
  prefs: `${SITE.storageKeyPrefix}.prefs`,
  draft: `${SITE.storageKeyPrefix}.draft`,
  plugins: `${SITE.storageKeyPrefix}.plugins`,
  floatingControls: `${SITE.storageKeyPrefix}.floatingControls`,
});

let failureListener = null;
let failureReported = false;

/** The page's local storage, or null when the browser refuses access to it. */
export function storageArea() {
  try {
    return globalThis.localStorage || null;
  } catch {
    return null;
  }
}

/** Calls `listener(error)` on the first failed write of this page. */
export function onWriteFailure(listener) {
  failureListener = listener;
}

/** Lets the next failure be reported again (tests). */
export function resetWriteFailure() {
  failureReported = false;
}

function reportFailure(error) {
  if (failureReported) return;
  failureReported = true;
  try {
    failureListener?.(error);
  } catch {
    /* a failing listener must not break the save path */
  }
}

/** The stored text of a key, or null when absent or unreadable. */
export function readText(key) {
  try {
    const area = storageArea();
    return area ? area.getItem(key) : null;
  } catch {
    return null;
  }
}

/** Parsed JSON of a key; the fallback when absent, empty, unparsable or unreadable. */
export function readJson(key, fallback) {
  const text = readText(key);
  if (text === null || text === '') return fallback;
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
}

/**
 * Writes a key; returns false when the browser refused. With `quiet` the
 * failure is not reported (writes whose loss does not matter to the user).
 */
export function writeText(key, value, { quiet = false } = {}) {
  try {
    const area = storageArea();
    if (!area) throw new Error('Local storage is not available.');
    area.setItem(key, value);
    return true;
  } catch (error) {
    if (!quiet) reportFailure(error);
    return false;
  }
}

export function writeJson(key, value, options) {
  return writeText(key, JSON.stringify(value), options);
}

export function removeKey(key) {
  try {
    storageArea()?.removeItem(key);
  } catch {
    /* nothing stored can be damaged by a failed removal */
  }
}
