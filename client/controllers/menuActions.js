// What the toolkit and more menus' entries do, the informative dialogs, and
// the artifact shortcuts. Each menu is hidden before its entry runs.
import { state } from '../state/state.js';
import { INFO_DIALOGS, artifactShortcutMode } from '../state/tools.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { refs } from '../views/refs.js';
import { openDialog } from '../views/dialog.js';
import { hidePopupMenus } from './menus.js';
import { setMode, syncComposerState } from './composer.js';
import { setPanel } from './panels.js';
import { savePrefs } from './save.js';
import { withDesktopSurface } from './surface.js';

/** Opens the "about", "help" or "install" dialog; any other name opens nothing. */
export function showDialog(name) {
  if (!Object.prototype.hasOwnProperty.call(INFO_DIALOGS, name)) return;
  const entry = INFO_DIALOGS[name];
  openDialog(
    el('div', { className: 'info-dialog' }, [
      el('h2', { className: 'dialog-title', text: entry.heading }),
      el('p', { className: 'dialog-copy', text: entry.text }),
    ]),
  );
}

const TOOLKIT_ACTIONS = {
  files: () => refs.fileInput?.click(),
  plugins: () => setPanel('agents'),
  skills: () => {
    setPanel('agents');
    toast('Choose a skill profile, then send the task from the composer.');
  },
  search: () => {
    setMode('research', 'toolkit_search');
    setPanel('chat');
    if (!refs.prompt.value.trim()) refs.prompt.value = 'Search the web for: ';
    refs.prompt.focus();
    syncComposerState();
    toast('Web search availability depends on the connected model.');
  },
};

export function runToolkitAction(action) {
  hidePopupMenus();
  TOOLKIT_ACTIONS[action]?.();
}

const MORE_ACTIONS = {
  install: () => globalThis.location.assign(withDesktopSurface('/download/')),
  language: () => {
    state.language = 'en';
    savePrefs();
    toast('English is active.');
  },
  settings: () => setPanel('settings'),
  invite: () => setPanel('invite'),
  about: () => showDialog('about'),
  help: () => showDialog('help'),
};

export function runMoreAction(action) {
  hidePopupMenus();
  MORE_ACTIONS[action]?.();
}

/** A `data-artifact` control: a prepared artifact prompt in the value's mode. */
export function runArtifactShortcut(value) {
  setMode(artifactShortcutMode(value), 'artifact_shortcut');
  refs.prompt.value = `Create a ${value} artifact from this goal: `;
  refs.prompt.focus();
  syncComposerState();
  setPanel('chat');
}
