// The settings panel: the stored preferences, the export of everything the
// workspace keeps in this browser, and its removal.
import { state } from '../state/state.js';
import { applyPrefs, clearWorkspaceStore, readStoredPrefs } from '../store/persistence.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { announce } from '../views/announce.js';
import { downloadText } from '../lib/files.js';
import { openDialog, closeDialog } from '../views/dialog.js';
import { addToolButton } from '../views/toolCards.js';
import { refs } from '../views/refs.js';
import { savePrefs } from './save.js';
import { resetChat } from './chats.js';
import { renderTasks } from './tasks.js';
import { applySidebarWidth } from './sidebar.js';
import { ensureSupportedModel } from './runtime.js';
import { resetFloatingControls } from './floating.js';

const SELECTS = [
  {
    name: 'responseStyle',
    label: 'Response style',
    hint: 'Choose the default level of detail.',
    options: [
      ['concise', 'Concise'],
      ['balanced', 'Balanced'],
      ['detailed', 'Detailed'],
    ],
  },
  {
    name: 'theme',
    label: 'Theme',
    hint: 'Follow the device or keep the light workspace.',
    options: [
      ['system', 'System'],
      ['light', 'Light'],
    ],
  },
];

const TOGGLES = [
  { name: 'memoryEnabled', label: 'Local memory', hint: 'Use recent local chat context in this browser.' },
  { name: 'searchByDefault', label: 'Search by default', hint: 'Request web-aware research when supported.' },
  { name: 'notificationsEnabled', label: 'Task notifications', hint: 'Allow local reminder status in this browser.' },
];

function applyTheme() {
  document.documentElement.setAttribute('data-theme', state.theme || 'system');
}

function settingsForm() {
  const form = el('form', { className: 'settings-form' });
  for (const entry of SELECTS) {
    const select = el(
      'select',
      { attrs: { name: entry.name } },
      entry.options.map(([value, text]) => el('option', { text, attrs: { value } })),
    );
    select.value = state[entry.name];
    form.append(el('label', {}, [el('span', { text: entry.label }), el('small', { text: entry.hint }), select]));
  }
  for (const entry of TOGGLES) {
    const box = el('input', { type: 'checkbox', attrs: { name: entry.name } });
    box.checked = state[entry.name] === true;
    form.append(
      el('label', { className: 'settings-toggle' }, [el('span', {}, [el('span', { text: entry.label }), el('small', { text: entry.hint })]), box]),
    );
  }
  form.addEventListener('submit', (event) => event.preventDefault());
  form.addEventListener('change', () => {
    for (const entry of SELECTS) state[entry.name] = form.elements[entry.name].value;
    for (const entry of TOGGLES) state[entry.name] = form.elements[entry.name].checked;
    applyTheme();
    savePrefs();
    announce('Settings saved locally');
  });
  return form;
}

export function renderSettingsPanel(body = refs.toolBody) {
  body.append(settingsForm());
  addToolButton('Export local data', 'Download conversations, task drafts, preferences, and plugin states as JSON.', 'Export data', () =>
    exportLocalData(),
  );
  addToolButton(
    'Clear local data',
    'A confirmation comes first; then conversations, task drafts, preferences and attachments are removed from this browser.',
    'Review removal',
    () => showClearDataDialog(),
  );
  addToolButton('Privacy', 'How this workspace handles data kept in this browser and data sent to the service.', 'Read privacy', () =>
    globalThis.location.assign('/privacy/'),
  );
}

/** Everything the workspace keeps in this browser, as one JSON download. */
export function exportLocalData() {
  const data = {
    exportedAt: new Date().toISOString(),
    chats: state.chats,
    tasks: state.tasks,
    preferences: readStoredPrefs(),
    plugins: state.pluginStates,
  };
  downloadText('corvix-local-data.json', JSON.stringify(data, null, 2), 'application/json');
}

/**
 * Puts the preferences held in memory back to their start values, so that
 * the chat reset after clearing stores defaults rather than the old choices.
 * The model follows the service's preferred one, as on a first run.
 */
function resetPreferences() {
  applyPrefs(state, {});
  const preferred = state.runtime && state.runtime.defaultModel;
  if (typeof preferred === 'string' && preferred) state.model = preferred;
  ensureSupportedModel();
  applySidebarWidth(state.sidebarWidth);
  applyTheme();
}

export function clearLocalData() {
  clearWorkspaceStore();
  state.chats = [];
  state.currentChatId = null;
  state.tasks = [];
  state.pluginStates = {};
  resetPreferences();
  resetFloatingControls();
  closeDialog();
  renderTasks();
  resetChat();
  toast('Local workspace data cleared.');
}

export function showClearDataDialog() {
  const confirm = el('button', { className: 'dialog-danger-button', type: 'button', text: 'Clear local data', attrs: { 'data-clear-local': '' } });
  confirm.addEventListener('click', () => clearLocalData());
  openDialog(
    el('div', { className: 'clear-data-dialog' }, [
      el('p', { className: 'dialog-kicker', text: 'Local data' }),
      el('h2', { className: 'dialog-title', text: 'Clear data from this browser?' }),
      el('p', {
        className: 'dialog-copy',
        text:
          'This removes local conversations, task drafts, preferences, plugin states and the unsent draft from this browser. ' +
          'Your Google account and any payment record are not affected.',
      }),
      el('div', { className: 'dialog-actions' }, [confirm]),
    ]),
  );
}
