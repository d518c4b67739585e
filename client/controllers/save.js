// Saving: each change of stored data is followed by the matching save, which
// writes the key and redraws what shows it.
import { state } from '../state/state.js';
import { persistPrefs, persistChats, persistTasks, persistPluginStates } from '../store/persistence.js';
import { renderHistory } from './history.js';
import { renderTasks } from './tasks.js';
import { syncChatTitle } from './chats.js';

export function savePrefs() {
  persistPrefs(state);
}

export function saveChats() {
  persistChats(state);
  renderHistory();
  syncChatTitle();
}

export function saveTasks() {
  persistTasks(state);
  renderTasks();
}

export function savePluginStates() {
  persistPluginStates(state);
}
