// What the workspace keeps in local storage, and how stored records are laid
// over the state at start. One key per collection (STORAGE); writes go
// through the guarded writer, so a refused write never loses in-memory work.
import { STORAGE, readJson, readText, writeJson, writeText, removeKey } from './storage.js';
import { MAX_STORED_CHATS, MAX_STORED_TASKS, defaultSources, createState } from '../state/state.js';
import { isKnownMode } from '../state/catalog.js';

/** The preferences record: all thirteen fields, in their stored order. */
export function prefsRecord(state) {
  return {
    mode: state.mode,
    model: state.model,
    thinking: state.thinking,
    contextLength: state.contextLength,
    speed: state.speed,
    language: state.language,
    sources: { ...state.sources },
    responseStyle: state.responseStyle,
    memoryEnabled: state.memoryEnabled,
    notificationsEnabled: state.notificationsEnabled,
    searchByDefault: state.searchByDefault,
    theme: state.theme,
    sidebarWidth: state.sidebarWidth,
  };
}

const STRING_PREFS = ['mode', 'model', 'thinking', 'contextLength', 'speed', 'language', 'responseStyle', 'theme'];

/**
 * Lays a stored preferences record over the state. Strings replace the start
 * value when present and not empty; each flag leaves its default only on the
 * exact boolean that turns it; the width is converted here and clamped by the
 * sidebar.
 */
export function applyPrefs(state, stored) {
  const prefs = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  const start = createState();
  for (const key of STRING_PREFS) {
    const value = prefs[key];
    state[key] = value !== undefined && value !== null && value !== '' ? value : start[key];
  }
  const sources = prefs.sources && typeof prefs.sources === 'object' ? prefs.sources : {};
  state.sources = { ...defaultSources() };
  for (const key of Object.keys(state.sources)) {
    if (Object.prototype.hasOwnProperty.call(sources, key)) state.sources[key] = sources[key];
  }
  state.memoryEnabled = prefs.memoryEnabled !== false;
  state.notificationsEnabled = prefs.notificationsEnabled === true;
  state.searchByDefault = prefs.searchByDefault !== false;
  const width = Number(prefs.sidebarWidth);
  state.sidebarWidth = Number.isFinite(width) ? width : start.sidebarWidth;
}

/** True when the record is a plain object (arrays and null are not). */
const isRecord = (value) => !!value && typeof value === 'object' && !Array.isArray(value);

/**
 * Reads every collection. Values of the wrong shape read as empty; chat
 * entries that are not objects are dropped, since nothing can be drawn from
 * them.
 */
export function readStoredState() {
  const chats = readJson(STORAGE.chats, []);
  const tasks = readJson(STORAGE.tasks, []);
  const plugins = readJson(STORAGE.plugins, {});
  const prefs = readJson(STORAGE.prefs, {});
  const current = readText(STORAGE.current);
  return {
    chats: Array.isArray(chats) ? chats.filter(isRecord) : [],
    currentChatId: current ? current : null,
    tasks: Array.isArray(tasks) ? tasks : [],
    pluginStates: isRecord(plugins) ? plugins : {},
    prefs: isRecord(prefs) ? prefs : {},
  };
}

/** The preferences record as stored, or an empty object when none is stored. */
export function readStoredPrefs() {
  const prefs = readJson(STORAGE.prefs, {});
  return isRecord(prefs) ? prefs : {};
}

/** Removes every key of the workspace store (the tracker's keys are not ours). */
export function clearWorkspaceStore() {
  for (const key of Object.values(STORAGE)) removeKey(key);
}

export function hasStoredPrefs() {
  return readText(STORAGE.prefs) !== null;
}

export function persistPrefs(state) {
  return writeJson(STORAGE.prefs, prefsRecord(state));
}

/**
 * Writes the chats: the in-memory list itself is cut to the 30 newest created
 * (new chats go to the front), then the current id when one is set.
 */
export function persistChats(state) {
  if (state.chats.length > MAX_STORED_CHATS) state.chats.length = MAX_STORED_CHATS;
  const ok = writeJson(STORAGE.chats, state.chats);
  if (state.currentChatId) writeText(STORAGE.current, state.currentChatId);
  return ok;
}

/** Writes the first 30 chats without shortening the list (the legacy clean-up). */
export function persistChatsCopy(chats) {
  return writeJson(STORAGE.chats, chats.slice(0, MAX_STORED_CHATS));
}

export function persistTasks(state) {
  return writeJson(STORAGE.tasks, state.tasks.slice(0, MAX_STORED_TASKS));
}

export function persistPluginStates(state) {
  return writeJson(STORAGE.plugins, state.pluginStates);
}

export function persistCurrentChatId(id) {
  if (id) writeText(STORAGE.current, id);
  else removeKey(STORAGE.current);
}

// Draft ---------------------------------------------------------------------

/** @returns {import('../state/types.js').DraftRecord | null} a restorable draft */
export function readDraft() {
  const draft = readJson(STORAGE.draft, null);
  if (!isRecord(draft) || typeof draft.text !== 'string' || !draft.text.trim()) return null;
  return { text: draft.text, mode: isKnownMode(draft.mode) ? draft.mode : '', updatedAt: Number(draft.updatedAt) || 0 };
}

export function persistDraft(text, mode, now = Date.now()) {
  return writeJson(STORAGE.draft, { text, mode, updatedAt: now });
}

export function removeDraft() {
  removeKey(STORAGE.draft);
}

// Floating controls ---------------------------------------------------------

/** The map of control key to position record; anything else reads as empty. */
export function readFloatingMap() {
  const map = readJson(STORAGE.floatingControls, {});
  return isRecord(map) ? map : {};
}

/** Stores one control's position; a refused write is skipped silently. */
export function persistFloatingPosition(key, position) {
  const map = readFloatingMap();
  map[key] = position;
  writeJson(STORAGE.floatingControls, map, { quiet: true });
}
