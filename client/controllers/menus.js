// The pop-up menus built at start besides the model menu: the toolkit menu
// (composer plus button), the more menu (sidebar bottom) and the title menu
// (chat title). Each is a hidden element in the menu layer with its fixed entries;
// opening one closes every other pop-up, the model menu included. Opened
// from the keyboard, a menu takes focus on its first entry; the arrows move
// through it, and closing it while it holds focus hands focus back to its
// opener.
import { state } from '../state/state.js';
import { TOOLKIT_ENTRIES, MORE_ENTRIES, TITLE_ENTRIES } from '../state/tools.js';
import { toolkitMenuPlacement, moreMenuPlacement, titleMenuPlacement } from '../lib/menuPlacement.js';
import { el } from '../lib/dom.js';
import { menus, menuLayer } from '../views/refs.js';
import { POPUP_CLOSERS, closePopups } from '../lib/popups.js';
import { moveInMenu, focusMenuItem } from '../lib/menuKeys.js';

/** The control that opened each menu, to take focus back on closing. */
const openers = {};

function toolkitItems() {
  return TOOLKIT_ENTRIES.map((entry) =>
    el('button', { type: 'button', dataset: { toolkitAction: entry.action }, attrs: { role: 'menuitem' } }, [
      el('strong', { text: entry.name }),
      el('small', { text: entry.detail }),
    ]),
  );
}

function moreItems() {
  return MORE_ENTRIES.map((entry) => {
    if (entry.href) return el('a', { text: entry.label, attrs: { href: entry.href, role: 'menuitem' } });
    return el('button', { type: 'button', dataset: { moreAction: entry.action }, attrs: { role: 'menuitem' } }, [
      el('span', { text: entry.label }),
      entry.trailing ? el('small', { text: entry.trailing }) : null,
    ]);
  });
}

function titleItems() {
  return TITLE_ENTRIES.map((entry) =>
    el('button', {
      className: entry.danger ? 'danger' : '',
      type: 'button',
      text: entry.label,
      dataset: { titleAction: entry.action },
      attrs: { role: 'menuitem' },
    }),
  );
}

export const POPUP_MENUS = Object.freeze([
  { key: 'toolkit', className: 'toolkit-menu', label: 'Add to prompt', opener: "[data-action='attach']", items: toolkitItems },
  { key: 'more', className: 'more-menu', label: 'More', opener: "[data-action='toggle-more-menu']", items: moreItems },
  { key: 'title', className: 'title-menu', label: 'Chat actions', opener: "[data-action='title-menu']", items: titleItems },
]);

export function createPopupMenus() {
  for (const entry of POPUP_MENUS) {
    const node = el('div', { className: entry.className, hidden: true, attrs: { role: 'menu', 'aria-label': entry.label } }, entry.items());
    menuLayer().append(node);
    menus[entry.key] = node;
    POPUP_CLOSERS[entry.key] = () => hideMenu(entry.key);
    node.addEventListener('keydown', (event) => onMenuKey(event, entry.key));
  }
}

function onMenuKey(event, key) {
  if (moveInMenu(event, menus[key])) return;
  // Tab leaves the menu from its opener, so focus goes on to the control after it.
  if (event.key === 'Tab') hideMenu(key);
}

function hideMenu(key) {
  const node = menus[key];
  if (!node || node.hidden) return;
  const hadFocus = node.contains(document.activeElement);
  node.hidden = true;
  openers[key]?.setAttribute('aria-expanded', 'false');
  if (hadFocus && openers[key]?.isConnected) openers[key].focus();
}

/** Closes the popup menus (not the model menu). */
export function hidePopupMenus() {
  for (const entry of POPUP_MENUS) hideMenu(entry.key);
}

function viewport() {
  return { width: globalThis.innerWidth, height: globalThis.innerHeight };
}

/**
 * Flips a menu's visibility at `anchor`; every other pop-up closes. Opened
 * from the keyboard (`focusInside`), the menu takes focus.
 */
function toggle(key, anchor, place, focusInside = false) {
  const node = menus[key];
  if (!node) return false;
  closePopups(key);
  if (!node.hidden) {
    hideMenu(key);
    return false;
  }
  node.hidden = false;
  openers[key] = anchor || null;
  anchor?.setAttribute('aria-expanded', 'true');
  if (anchor) {
    const spot = place(anchor.getBoundingClientRect(), viewport());
    Object.assign(node.style, {
      left: `${spot.left}px`,
      top: spot.top === undefined ? 'auto' : `${spot.top}px`,
      bottom: spot.bottom === undefined ? 'auto' : `${spot.bottom}px`,
    });
  }
  if (focusInside) focusMenuItem(node);
  return true;
}

export function toggleToolkitMenu(button, focusInside = false) {
  return toggle('toolkit', button, toolkitMenuPlacement, focusInside);
}

export function toggleMoreMenu(button, focusInside = false) {
  return toggle('more', button, moreMenuPlacement, focusInside);
}

/** Opens or closes the title menu; its pin entry follows the open chat. */
export function toggleTitleMenu(button, focusInside = false) {
  const open = toggle('title', button, titleMenuPlacement, focusInside);
  const pin = menus.title?.querySelector("[data-title-action='pin']");
  if (pin) {
    const chat = state.chats.find((c) => c && c.id === state.currentChatId);
    pin.textContent = chat && chat.pinned ? 'Unpin chat' : 'Pin chat';
  }
  return open;
}

/** The menus a document click closes when it lands outside them and their openers. */
export function closeMenusOutside(target) {
  for (const entry of POPUP_MENUS) {
    const node = menus[entry.key];
    if (!node || node.hidden) continue;
    if (node.contains(target) || target.closest?.(entry.opener)) continue;
    hideMenu(entry.key);
  }
}
