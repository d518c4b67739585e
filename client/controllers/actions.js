// The `data-action` values and what each does. One click listener on the
// document looks the value up here, so controls drawn later work as well.
import { state } from '../state/state.js';
import { nextModeId } from '../state/catalog.js';
import { refs } from '../views/refs.js';
import { toast } from '../lib/toast.js';
import { setMode, activeMode } from './composer.js';
import { savePrefs } from './save.js';
import { resetChat } from './chats.js';
import { setPanel } from './panels.js';
import { toggleSidebar, toggleMobileRail } from './sidebar.js';
import { toggleModelMenu } from './modelMenu.js';
import { toggleToolkitMenu, toggleMoreMenu, toggleTitleMenu } from './menus.js';
import { handleGoogleLogin } from './session.js';
import { exportChat, toggleHistorySearch, clearHistory } from './chatManagement.js';
import { isKeyboardClick } from '../lib/menuKeys.js';

function toggleMoreRailItems(button) {
  const collapsed = refs.shell.classList.toggle('extras-collapsed');
  const spans = button.querySelectorAll(':scope > span');
  const labelSpan = [...spans].find((s) => !s.classList.contains('side-more') && !s.classList.contains('side-icon'));
  if (labelSpan) labelSpan.textContent = collapsed ? 'More' : 'Collapse';
}

/** @type {Record<string, (button: HTMLElement, event: Event) => void>} */
export const ACTIONS = {
  attach: (button, event) => toggleToolkitMenu(button, isKeyboardClick(event)),
  'toggle-sidebar': () => toggleSidebar(),
  'toggle-mobile-rail': () => toggleMobileRail(),
  'toggle-models': (button, event) => toggleModelMenu(button, isKeyboardClick(event)),
  'toggle-more-menu': (button, event) => toggleMoreMenu(button, isKeyboardClick(event)),
  'close-panel': () => setPanel('chat'),
  'toggle-more': (button) => toggleMoreRailItems(button),
  'toggle-history-search': () => toggleHistorySearch(),
  'new-chat': () => resetChat(),
  'export-chat': () => exportChat(),
  'google-login': () => handleGoogleLogin(),
  'cycle-mode': () => setMode(nextModeId(state.mode), 'cycle_button'),
  'title-menu': (button, event) => toggleTitleMenu(button, isKeyboardClick(event)),
  'clear-history': () => clearHistory(),
  'toggle-language': () => {
    state.language = 'en';
    refs.prompt.placeholder = activeMode().placeholder;
    toast('English prompts are active.');
    savePrefs();
  },
};

export function runAction(event) {
  const button = event.target.closest('[data-action]');
  if (!button) return;
  const action = ACTIONS[button.dataset.action];
  if (action) action(button, event);
}
