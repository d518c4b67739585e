// Keys inside a menu (an element of role "menu"): the arrows, Home and End
// move focus among its items and wrap at the ends, as menus usually do. A
// click made from the keyboard (Enter or Space on a button) has no pointer
// position, which tells a keyboard opening from a pointer one.

const ITEM = '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"]';

/** The menu's items that can take focus now, in order. */
export function menuItems(menu) {
  return [...menu.querySelectorAll(ITEM)].filter((node) => !node.closest('[hidden]') && !node.disabled);
}

/** Where each key moves from item `at` of `count` (at is -1 when focus is elsewhere). */
const MOVES = {
  ArrowDown: (at, count) => (at + 1) % count,
  ArrowUp: (at, count) => (at <= 0 ? count - 1 : at - 1),
  Home: () => 0,
  End: (at, count) => count - 1,
};

/** Index of the item a key moves to, or -1 when the key does not move. */
export function menuMoveTarget(key, at, count) {
  const move = Object.prototype.hasOwnProperty.call(MOVES, key) ? MOVES[key] : null;
  return move && count > 0 ? move(at, count) : -1;
}

/** Moves focus for an arrow, Home or End key; answers whether the key was used. */
export function moveInMenu(event, menu) {
  if (event.altKey || event.ctrlKey || event.metaKey) return false;
  const items = menuItems(menu);
  const target = menuMoveTarget(event.key, items.indexOf(menu.ownerDocument.activeElement), items.length);
  if (target < 0) return false;
  event.preventDefault();
  items[target].focus();
  return true;
}

/** Focuses the menu's selected item (aria-checked or aria-current), else its first. */
export function focusMenuItem(menu) {
  const items = menuItems(menu);
  const chosen = items.find((node) => node.getAttribute('aria-checked') === 'true' || node.getAttribute('aria-current') === 'true');
  (chosen || items[0])?.focus();
}

/** Whether a click came from the keyboard rather than a pointer. */
export function isKeyboardClick(event) {
  return !!event && event.type === 'click' && event.detail === 0;
}
