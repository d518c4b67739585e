// The model menu's markup: the main panel with its three setting rows and
// the reset row, and the submenu with one choice per option.
import { el, fragmentFrom } from '../lib/dom.js';
import { ICONS } from '../templates/icons.js';
import { menuLayer } from './refs.js';

/** The submenu's header names it for assistive technology. */
const SUBMENU_TITLE_ID = 'model-submenu-title';

/** Creates the two hidden menu elements in the menu layer. */
export function createModelMenus() {
  const menu = el('div', { className: 'model-menu', hidden: true, dataset: { view: 'main' }, attrs: { role: 'menu', 'aria-label': 'Model settings' } });
  const submenu = el('div', { className: 'model-submenu', hidden: true, attrs: { role: 'menu', 'aria-labelledby': SUBMENU_TITLE_ID } });
  menuLayer().append(menu, submenu);
  return { menu, submenu };
}

/** @param {{ rows: {panel: string, label: string, value: string}[] }} content */
export function renderMain(menu, { rows }) {
  menu.replaceChildren();
  menu.dataset.view = 'main';
  const panel = el('div', { className: 'model-menu-panel' });
  for (const row of rows) {
    const button = el('button', { className: 'model-setting-row', type: 'button', dataset: { modelPanel: row.panel }, attrs: { role: 'menuitem', 'aria-haspopup': 'menu', 'aria-expanded': 'false' } }, [
      el('span', { className: 'model-setting-label', text: row.label }),
      el('span', { className: 'model-setting-value', text: row.value }),
    ]);
    const arrow = el('span', { className: 'model-setting-arrow', attrs: { 'aria-hidden': 'true' } });
    arrow.append(fragmentFrom(ICONS.chevronRight));
    button.append(arrow);
    panel.append(button);
  }
  const reset = el('button', { className: 'model-reset-row', type: 'button', dataset: { modelReset: '' }, attrs: { role: 'menuitem' } }, [el('span', { text: 'Reset defaults' })]);
  const icon = el('span', { className: 'model-reset-icon', attrs: { 'aria-hidden': 'true' } });
  icon.append(fragmentFrom(ICONS.reset));
  reset.append(icon);
  panel.append(el('div', { className: 'model-menu-separator', attrs: { role: 'separator' } }), reset);
  menu.append(panel);
}

/**
 * @param {{ panel: string, header: string, choices: {id: string, label: string, detail?: string}[],
 *           attribute: string, setting?: string, selected: string }} content
 */
export function renderSubmenu(submenu, { panel, header, choices, attribute, setting, selected }) {
  submenu.replaceChildren();
  submenu.dataset.panel = panel;
  const body = el('div', { className: 'model-submenu-panel' }, [el('div', { className: 'model-submenu-header' }, [el('strong', { text: header, attrs: { id: SUBMENU_TITLE_ID } })])]);
  for (const choice of choices) {
    const isSelected = choice.id === selected;
    const button = el('button', {
      className: `model-choice-row${isSelected ? ' is-selected' : ''}`,
      type: 'button',
      attrs: {
        [attribute]: choice.id,
        'data-model-setting': setting,
        'aria-current': isSelected ? 'true' : 'false',
        role: 'menuitemradio',
        'aria-checked': isSelected ? 'true' : 'false',
      },
    }, [
      el('span', { className: 'model-choice-copy' }, [el('strong', { text: choice.label }), el('small', { text: choice.detail || choice.id })]),
    ]);
    const check = el('span', { className: 'model-choice-check', attrs: { 'aria-hidden': 'true' } });
    check.append(fragmentFrom(ICONS.check));
    button.append(check);
    body.append(button);
  }
  submenu.append(body);
}

/** Marks the current choices in both menus and the open row. */
export function markSelection(menu, submenu, { model, thinking, speed, openPanel }) {
  const mark = (node, selected) => {
    node.classList.toggle('is-selected', selected);
    node.setAttribute('aria-current', selected ? 'true' : 'false');
    if (node.getAttribute('role') === 'menuitemradio') node.setAttribute('aria-checked', selected ? 'true' : 'false');
  };
  for (const root of [menu, submenu]) {
    root.querySelectorAll('[data-model-id]').forEach((b) => mark(b, b.dataset.modelId === model));
  }
  submenu.querySelectorAll('[data-thinking-value]').forEach((b) => mark(b, b.dataset.thinkingValue === thinking));
  submenu.querySelectorAll('[data-speed-value]').forEach((b) => mark(b, b.dataset.speedValue === speed));
  menu.querySelectorAll('.model-setting-row').forEach((row) => {
    const open = row.dataset.modelPanel === openPanel;
    row.classList.toggle('is-active', open);
    row.setAttribute('aria-expanded', open ? 'true' : 'false');
  });
}
