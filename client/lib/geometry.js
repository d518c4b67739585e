// Placement arithmetic, free of the DOM: the model menu and its submenu,
// the floating controls' positions, and the sidebar's width limits. Rectangles
// are plain {left, top, right, bottom, width, height} in viewport pixels.
import { SIDEBAR_WIDTH_MIN, SIDEBAR_WIDTH_MAX, SIDEBAR_WIDTH_DEFAULT } from '../state/state.js';

const clamp = (value, min, max) => Math.min(Math.max(value, min), Math.max(min, max));

export const MENU_MARGIN = 10;
export const MENU_GAP = 8;
export const MENU_MIN_WIDTH = 210;
export const MENU_MAX_WIDTH = 226;
export const SUBMENU_ROOM = 266;
export const SUBMENU_GAP = 6;
export const SUBMENU_WIDTH = 260;
export const MENU_MAX_HEIGHT = 360;
export const MENU_MIN_HEIGHT = 140;
const OPEN_BELOW_MIN = 280;

/**
 * Where the model menu goes: under the composer unless the space below is
 * short and there is more above. A side chosen by an earlier pass while the
 * menu stays open is kept, so resizing and scrolling never flip it.
 * @param {{ button: object, composer: object, viewport: {width: number, height: number},
 *           contentHeight: number, lockedSide?: "above"|"below"|null }} input
 */
export function placeModelMenu({ button, composer, viewport, contentHeight, lockedSide = null }) {
  const width = Math.min(clamp(composer.width, MENU_MIN_WIDTH, MENU_MAX_WIDTH), viewport.width - 2 * MENU_MARGIN);
  const reserveSubmenu = viewport.width >= width + SUBMENU_ROOM + 2 * MENU_MARGIN;
  const spaceBelow = viewport.height - composer.bottom - 18;
  const spaceAbove = composer.top - 18;
  let side = lockedSide;
  if (side !== 'above' && side !== 'below') {
    side = spaceBelow < OPEN_BELOW_MIN && spaceAbove > spaceBelow ? 'above' : 'below';
  }
  const maxHeight = Math.max(MENU_MIN_HEIGHT, Math.min(MENU_MAX_HEIGHT, side === 'above' ? spaceAbove : spaceBelow));
  const usedHeight = Math.min(contentHeight, maxHeight);
  const centre = button.left + button.width / 2;
  const rightLimit = viewport.width - width - MENU_MARGIN - (reserveSubmenu ? SUBMENU_ROOM : 0);
  const left = clamp(centre - width / 2, MENU_MARGIN, rightLimit);
  const rawTop = side === 'above' ? composer.top - MENU_GAP - usedHeight : composer.bottom + MENU_GAP;
  const top = clamp(rawTop, MENU_MARGIN, viewport.height - usedHeight - MENU_MARGIN);
  return { left, top, width, maxHeight, side, reserveSubmenu };
}

/**
 * Where the submenu goes: right of the menu when it fits, else left of it,
 * else clamped into the viewport; its top follows the row that opened it.
 */
export function placeModelSubmenu({ menu, row, viewport, contentHeight }) {
  const width = Math.min(SUBMENU_WIDTH, viewport.width - 2 * MENU_MARGIN);
  const maxHeight = Math.min(MENU_MAX_HEIGHT, viewport.height - 2 * MENU_MARGIN);
  const usedHeight = Math.min(contentHeight, maxHeight);
  let left;
  let placement;
  if (menu.right + SUBMENU_GAP + width <= viewport.width - MENU_MARGIN) {
    left = menu.right + SUBMENU_GAP;
    placement = 'right';
  } else if (menu.left - SUBMENU_GAP - width >= MENU_MARGIN) {
    left = menu.left - SUBMENU_GAP - width;
    placement = 'left';
  } else {
    left = clamp(menu.right + SUBMENU_GAP, MENU_MARGIN, viewport.width - width - MENU_MARGIN);
    placement = 'clamped';
  }
  const top = clamp(row.top - SUBMENU_GAP, MENU_MARGIN, viewport.height - usedHeight - MENU_MARGIN);
  return { left, top, width, maxHeight, placement };
}

// Floating controls ---------------------------------------------------------

export function floatingMargin(viewportWidth) {
  return viewportWidth <= 680 ? 8 : 12;
}

/** Keeps a control of `size` inside the viewport, on whole pixels. */
export function clampFloating(left, top, size, viewport) {
  const margin = floatingMargin(viewport.width);
  return {
    left: Math.round(clamp(left, margin, viewport.width - size.width - margin)),
    top: Math.round(clamp(top, margin, viewport.height - size.height - margin)),
  };
}

/**
 * The stored record of a position: distances to all four edges and the
 * viewport half the control's centre lies in.
 * @returns {import('../state/types.js').Position}
 */
export function describeFloating(left, top, size, viewport) {
  const p = clampFloating(left, top, size, viewport);
  return {
    left: p.left,
    top: p.top,
    right: Math.max(0, Math.round(viewport.width - p.left - size.width)),
    bottom: Math.max(0, Math.round(viewport.height - p.top - size.height)),
    anchorX: p.left + size.width / 2 > viewport.width / 2 ? 'right' : 'left',
    anchorY: p.top + size.height / 2 > viewport.height / 2 ? 'bottom' : 'top',
  };
}

/**
 * Where a stored record puts a control in the current viewport, or null when
 * the record has no usable coordinates. A control anchored to the right or
 * bottom keeps its distance to that edge.
 */
export function resolveFloating(record, size, viewport) {
  if (!record || typeof record !== 'object' || Array.isArray(record)) return null;
  let left = Number.isFinite(record.left) ? record.left : NaN;
  let top = Number.isFinite(record.top) ? record.top : NaN;
  if (record.anchorX === 'right' && Number.isFinite(record.right)) left = viewport.width - size.width - record.right;
  if (record.anchorY === 'bottom' && Number.isFinite(record.bottom)) top = viewport.height - size.height - record.bottom;
  if (!Number.isFinite(left) || !Number.isFinite(top)) return null;
  return clampFloating(left, top, size, viewport);
}

// Keyboard moves --------------------------------------------------------------

/** Pixels an arrow key moves a floating control or the rail's edge; Shift moves further. */
export const KEY_STEP = 12;
export const KEY_STEP_LARGE = 32;

const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

/** The move an arrow key asks for, or null for any other key. */
export function arrowStep(key, large = false) {
  const direction = Object.prototype.hasOwnProperty.call(ARROWS, key) ? ARROWS[key] : null;
  if (!direction) return null;
  const step = large ? KEY_STEP_LARGE : KEY_STEP;
  return { dx: direction[0] * step, dy: direction[1] * step };
}

// Sidebar -------------------------------------------------------------------

export const WORKSPACE_MIN_WIDTH = 420;

/** The widest the rail may be while leaving 420 pixels to the workspace. */
export function sidebarMaxWidth(windowWidth) {
  return Math.max(SIDEBAR_WIDTH_MIN, Math.min(SIDEBAR_WIDTH_MAX, windowWidth - WORKSPACE_MIN_WIDTH));
}

export function clampSidebarWidth(value, windowWidth) {
  const n = Number(value);
  const width = Number.isFinite(n) ? n : SIDEBAR_WIDTH_DEFAULT;
  return Math.round(clamp(width, SIDEBAR_WIDTH_MIN, sidebarMaxWidth(windowWidth)));
}
