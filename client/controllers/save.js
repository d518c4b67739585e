// Saving: each change of stored data is followed by the matching save, which
// writes the key and announces the change, so that what shows it redraws.
import { state } from '../state/state.js';
import { persistPrefs, persistChats, persistTasks, persistPluginStates } from '../store/persistence.js';
import { changed } from '../lib/changes.js';

export function savePrefs() {
  persistPrefs(state);
}

export function saveChats() {
  persistChats(state);
  changed('chats');
}

export function saveTasks() {
  persistTasks(state);
  changed('tasks');
}

export function savePluginStates() {
  persistPluginStates(state);
}
