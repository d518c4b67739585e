// Keyboard focus in the page-side scripts: which elements of a block take Tab,
// and the wrap that keeps Tab inside an open dialog. A native modal dialog
// already makes the rest of the page inert, but Tab still leaves it for the
// browser's own controls; a dialog built from a plain element keeps nothing.

const FOCUSABLE = [
  'a[href]',
  'area[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  '[contenteditable="true"]',
  '[tabindex]',
].join(',');

/** Whether an element is laid out (not hidden by display, `hidden` or a closed ancestor). */
function isShown(node) {
  if (typeof node.checkVisibility === 'function') return node.checkVisibility({ visibilityProperty: true });
  return node.getClientRects().length > 0;
}

/** The elements inside `root` that Tab stops on, in document order. */
export function tabStops(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((node) => node.tabIndex >= 0 && !node.closest('[inert]') && isShown(node));
}

/**
 * Keeps Tab and Shift+Tab inside `root`: from its last stop to its first and
 * back, and into it when focus is outside. Returns whether it moved focus.
 * @param {KeyboardEvent} event
 * @param {Element} root
 */
export function keepTabInside(event, root) {
  if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return false;
  const stops = tabStops(root);
  const active = root.ownerDocument.activeElement;
  if (!stops.length) {
    event.preventDefault();
    return false;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const outside = !root.contains(active);
  if (event.shiftKey && (outside || active === first)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (outside || active === last)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}
