// The pop-up menus built at start besides the model menu: the toolkit menu
// (composer plus button), the more menu (sidebar bottom) and the title menu
// (chat title). Each is a hidden element on the body; their entries and
// actions belong to the panels and history modules, which fill them.
import { el } from '../lib/dom.js';
import { menus } from '../views/refs.js';

export const POPUP_MENUS = Object.freeze([
  { key: 'toolkit', className: 'toolkit-menu', label: 'Add to prompt', opener: "[data-action='attach']" },
  { key: 'more', className: 'more-menu', label: 'More', opener: "[data-action='toggle-more-menu']" },
  { key: 'title', className: 'title-menu', label: 'Chat actions', opener: "[data-action='title-menu']" },
]);

export function createPopupMenus() {
  for (const entry of POPUP_MENUS) {
    const node = el('div', { className: entry.className, hidden: true, attrs: { role: 'menu', 'aria-label': entry.label } });
    document.body.append(node);
    menus[entry.key] = node;
  }
}

export function hidePopupMenus() {
  for (const entry of POPUP_MENUS) {
    const node = menus[entry.key];
    if (node) node.hidden = true;
  }
}

/**
 * Opens or closes a pop-up menu under `anchor`. The entries themselves are
 * drawn by the module that owns the menu before it is shown.
 */
export function togglePopupMenu(key, anchor) {
  const node = menus[key];
  if (!node) return;
  const opening = node.hidden;
  hidePopupMenus();
  if (!opening || !node.childElementCount) return;
  node.hidden = false;
  const rect = anchor.getBoundingClientRect();
  const width = node.offsetWidth;
  const left = Math.min(Math.max(10, rect.left), Math.max(10, globalThis.innerWidth - width - 10));
  const below = rect.bottom + 8;
  const top = below + node.offsetHeight > globalThis.innerHeight - 10 ? Math.max(10, rect.top - 8 - node.offsetHeight) : below;
  Object.assign(node.style, { left: `${left}px`, top: `${top}px` });
}

/** The menus a document click closes when it lands outside them and their openers. */
export function closeMenusOutside(target) {
  for (const entry of POPUP_MENUS) {
    const node = menus[entry.key];
    if (!node || node.hidden) continue;
    if (node.contains(target) || target.closest?.(entry.opener)) continue;
    node.hidden = true;
  }
}
