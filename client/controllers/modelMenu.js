// The model menu: three setting rows (model, reasoning, speed) that each open
// a submenu of choices, and "Reset defaults". It floats by the composer,
// above or below by the room there, and keeps its side while open.
// Keyboard: opened from the keyboard it takes focus on its first row; the
// arrows move through the rows, Right arrow, Enter or Space open a row's
// submenu with focus on its current choice, Left arrow or Escape go back to
// the row, Tab leaves the menu from the model button.
import { state } from '../state/state.js';
import { thinkingOptions, speedOptions, optionLabel, FALLBACK_MODEL, DEFAULT_THINKING, DEFAULT_SPEED } from '../state/catalog.js';
import { modelList, activeModelOf } from '../state/models.js';
import { placeModelMenu, placeModelSubmenu } from '../lib/geometry.js';
import { requestFrame } from '../lib/frame.js';
import { refs, menus } from '../views/refs.js';
import * as view from '../views/modelMenu.js';
import { trackEvent } from './analytics.js';
import { POPUP_CLOSERS, closePopups } from '../lib/popups.js';
import { syncComposerState } from './composer.js';
import { moveInMenu, focusMenuItem, isKeyboardClick } from '../lib/menuKeys.js';

const HOVER_DELAY_MS = 110;
let openPanel = '';
let hoverTimer = 0;
// Set while focus is put back on a row, whose focusing would otherwise open its submenu.
let quietFocus = false;

const SUBMENUS = {
  model: {
    header: 'Model',
    attribute: 'data-model-id',
    choices: () => modelList(state.runtime),
    selected: () => state.model,
  },
  thinking: {
    header: 'Reasoning strength',
    attribute: 'data-thinking-value',
    setting: 'thinking',
    choices: () => thinkingOptions,
    selected: () => state.thinking,
  },
  speed: {
    header: 'Speed',
    attribute: 'data-speed-value',
    setting: 'speed',
    choices: () => speedOptions,
    selected: () => state.speed,
  },
};

function viewport() {
  const root = document.documentElement;
  return {
    width: globalThis.innerWidth || root?.clientWidth || 1024,
    height: globalThis.innerHeight || root?.clientHeight || 768,
  };
}

const isOpen = () => !!menus.model && !menus.model.hidden;
const isSubmenuOpen = () => !!menus.submenu && !menus.submenu.hidden;

export function syncModelMenuSelection() {
  if (!menus.model) return;
  view.markSelection(menus.model, menus.submenu, { model: state.model, thinking: state.thinking, speed: state.speed, openPanel });
}

export function renderModelMenuContent() {
  if (!menus.model) return;
  view.renderMain(menus.model, {
    rows: [
      { panel: 'model', label: 'Model', value: activeModelOf(state).label },
      { panel: 'thinking', label: 'Reasoning', value: optionLabel(thinkingOptions, state.thinking) },
      { panel: 'speed', label: 'Speed', value: optionLabel(speedOptions, state.speed) },
    ],
  });
  syncModelMenuSelection();
}

export function renderModelSubmenuContent(panelName) {
  const table = SUBMENUS[panelName];
  if (!table || !menus.submenu) return;
  view.renderSubmenu(menus.submenu, {
    panel: panelName,
    header: table.header,
    choices: table.choices(),
    attribute: table.attribute,
    setting: table.setting,
    selected: table.selected(),
  });
}

export function positionModelMenu() {
  const menu = menus.model;
  if (!isOpen() || !refs.modelToggle) return;
  const result = placeModelMenu({
    button: refs.modelToggle.getBoundingClientRect(),
    composer: refs.composer.getBoundingClientRect(),
    viewport: viewport(),
    contentHeight: menu.scrollHeight,
    lockedSide: menu.dataset.placement || null,
  });
  Object.assign(menu.style, { width: `${result.width}px`, maxHeight: `${result.maxHeight}px`, left: `${result.left}px`, top: `${result.top}px` });
  // The used height is only known once the width and limit are applied.
  const used = Math.min(menu.scrollHeight, result.maxHeight);
  const again = placeModelMenu({
    button: refs.modelToggle.getBoundingClientRect(),
    composer: refs.composer.getBoundingClientRect(),
    viewport: viewport(),
    contentHeight: used,
    lockedSide: result.side,
  });
  menu.style.top = `${again.top}px`;
  menu.dataset.placement = again.side;
  positionModelSubmenu();
}

export function positionModelSubmenu() {
  const submenu = menus.submenu;
  if (!isOpen() || !isSubmenuOpen() || !openPanel) return;
  const row = menus.model.querySelector(`.model-setting-row[data-model-panel="${openPanel}"]`);
  if (!row) return;
  const placed = placeModelSubmenu({
    menu: menus.model.getBoundingClientRect(),
    row: row.getBoundingClientRect(),
    viewport: viewport(),
    contentHeight: submenu.scrollHeight,
  });
  Object.assign(submenu.style, { width: `${placed.width}px`, maxHeight: `${placed.maxHeight}px`, left: `${placed.left}px`, top: `${placed.top}px` });
  submenu.dataset.placement = placed.placement;
}

function cancelHover() {
  clearTimeout(hoverTimer);
  hoverTimer = 0;
}

export function hideModelSubmenu() {
  const submenu = menus.submenu;
  if (!submenu) return;
  cancelHover();
  submenu.hidden = true;
  submenu.style.visibility = '';
  delete submenu.dataset.placement;
  delete submenu.dataset.panel;
  openPanel = '';
  syncModelMenuSelection();
}

const focusInMenus = () => [menus.model, menus.submenu].some((node) => node?.contains(document.activeElement));

export function hideModelMenu() {
  if (!menus.model) return;
  const hadFocus = focusInMenus();
  cancelHover();
  for (const node of [menus.model, menus.submenu]) {
    node.hidden = true;
    node.style.visibility = '';
    delete node.dataset.placement;
  }
  delete menus.submenu.dataset.panel;
  openPanel = '';
  refs.modelToggle?.setAttribute('aria-expanded', 'false');
  if (hadFocus) refs.modelToggle?.focus();
}

/**
 * Shows an element invisible, places it, then places it again with its real
 * size and shows it; `then` runs once it is visible (focus needs that).
 */
function revealPositioned(node, place, then) {
  node.style.visibility = 'hidden';
  node.hidden = false;
  place();
  requestFrame(() => {
    place();
    node.style.visibility = '';
    if (then && !node.hidden) then();
  });
}

/** Puts focus on a main row without opening its submenu. */
function focusRow(selector) {
  const row = menus.model?.querySelector(selector);
  if (!row) return;
  quietFocus = true;
  try {
    row.focus();
  } finally {
    quietFocus = false;
  }
}

const rowOf = (panel) => `.model-setting-row[data-model-panel="${panel}"]`;

export function openModelSubmenu(panel, focusInside = false) {
  if (!SUBMENUS[panel] || !isOpen()) return;
  cancelHover();
  openPanel = panel;
  renderModelSubmenuContent(panel);
  syncModelMenuSelection();
  revealPositioned(menus.submenu, positionModelSubmenu, focusInside ? () => focusMenuItem(menus.submenu) : null);
}

/** Opens a row's submenu after a short hover, if the menu is still open by then. */
export function scheduleModelSubmenu(panel) {
  cancelHover();
  hoverTimer = setTimeout(() => {
    hoverTimer = 0;
    if (isOpen()) openModelSubmenu(panel);
  }, HOVER_DELAY_MS);
}

export function toggleModelMenu(button = refs.modelToggle, focusInside = false) {
  const menu = menus.model;
  if (!menu) return;
  const opening = menu.hidden;
  if (opening) {
    renderModelMenuContent();
    menu.scrollTop = 0;
    delete menu.dataset.placement;
    button?.setAttribute('aria-expanded', 'true');
    revealPositioned(menu, positionModelMenu, focusInside ? () => focusMenuItem(menu) : null);
  } else {
    hideModelMenu();
  }
  closePopups('model');
}

function afterSettingChange() {
  hideModelSubmenu();
  renderModelMenuContent();
  syncComposerState();
  positionModelMenu();
}

function resetDefaults() {
  const hadFocus = focusInMenus();
  state.model = FALLBACK_MODEL;
  state.thinking = DEFAULT_THINKING;
  state.contextLength = 'auto';
  state.speed = DEFAULT_SPEED;
  afterSettingChange();
  // The rows were drawn anew; focus stays on the reset row.
  if (hadFocus) menus.model.querySelector('.model-reset-row')?.focus();
  trackEvent('model_settings_reset', { model: activeModelOf(state).label });
}

function chooseModel(id) {
  state.model = id;
  syncComposerState();
  trackEvent('model_selected', { model: activeModelOf(state).label, reason: 'model_menu' });
  hideModelMenu();
}

function chooseSetting(setting, value) {
  const hadFocus = focusInMenus();
  state[setting] = value;
  afterSettingChange();
  // The submenu closed and the rows were drawn anew: focus goes back to the row.
  if (hadFocus) focusRow(rowOf(setting));
  const props = { [setting]: value, model: activeModelOf(state).label };
  trackEvent(setting === 'thinking' ? 'thinking_selected' : 'speed_selected', props);
}

/** Builds the two menus and binds their own rows and choices. */
export function installModelMenus(created) {
  menus.model = created.menu;
  menus.submenu = created.submenu;
  POPUP_CLOSERS.model = hideModelMenu;
  for (const node of [created.menu, created.submenu]) {
    // Clicks inside the menus never count as outside clicks.
    node.addEventListener('click', (event) => event.stopPropagation());
  }
  created.menu.addEventListener('click', (event) => {
    const row = event.target.closest('.model-setting-row');
    if (row) return openModelSubmenu(row.dataset.modelPanel, isKeyboardClick(event));
    if (event.target.closest('.model-reset-row')) resetDefaults();
  });
  created.menu.addEventListener('pointerover', (event) => {
    const row = event.target.closest('.model-setting-row');
    if (row && event.pointerType !== 'touch' && !row.contains(event.relatedTarget)) {
      // Coming back to the row whose submenu is open drops a delayed opening
      // started on another row on the way.
      if (row.dataset.modelPanel === openPanel) cancelHover();
      else scheduleModelSubmenu(row.dataset.modelPanel);
    }
    if (event.target.closest('.model-reset-row')) {
      cancelHover();
      if (isSubmenuOpen()) hideModelSubmenu();
    }
  });
  created.menu.addEventListener('focusin', (event) => {
    if (quietFocus) return;
    const row = event.target.closest('.model-setting-row');
    if (row) openModelSubmenu(row.dataset.modelPanel);
    else if (event.target.closest('.model-reset-row')) {
      cancelHover();
      if (isSubmenuOpen()) hideModelSubmenu();
    }
  });
  created.menu.addEventListener('keydown', (event) => {
    if (moveInMenu(event, created.menu)) return;
    const row = event.target.closest('.model-setting-row');
    if (row && event.key === 'ArrowRight') {
      event.preventDefault();
      openModelSubmenu(row.dataset.modelPanel, true);
    } else if (event.key === 'Tab') {
      hideModelMenu();
    }
  });
  created.submenu.addEventListener('keydown', (event) => {
    if (moveInMenu(event, created.submenu)) return;
    if (event.key === 'ArrowLeft' || event.key === 'Escape') {
      // Back to the row only; the page's Escape would close the whole menu.
      event.preventDefault();
      event.stopPropagation();
      const panel = openPanel;
      hideModelSubmenu();
      focusRow(rowOf(panel));
    } else if (event.key === 'Tab') {
      hideModelMenu();
    }
  });
  created.submenu.addEventListener('click', (event) => {
    const choice = event.target.closest('.model-choice-row');
    if (!choice) return;
    if (choice.hasAttribute('data-model-id')) chooseModel(choice.getAttribute('data-model-id'));
    else if (choice.hasAttribute('data-thinking-value')) chooseSetting('thinking', choice.getAttribute('data-thinking-value'));
    else if (choice.hasAttribute('data-speed-value')) chooseSetting('speed', choice.getAttribute('data-speed-value'));
  });
}
