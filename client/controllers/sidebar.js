// The side rail: its width (pointer and keyboard), collapsing in wide
// windows, and the drawer it becomes at 760 pixels and below.
import { state, SIDEBAR_WIDTH_MIN, SIDEBAR_WIDTH_MAX } from '../state/state.js';
import { clampSidebarWidth as clampWidth, sidebarMaxWidth as maxWidthFor, arrowStep } from '../lib/geometry.js';
import { refs } from '../views/refs.js';
import { closePopups } from '../lib/popups.js';
import { savePrefs } from './save.js';

export const MOBILE_QUERY = '(max-width: 760px)';

export function isMobileSidebarViewport() {
  return typeof globalThis.matchMedia === 'function' ? globalThis.matchMedia(MOBILE_QUERY).matches : globalThis.innerWidth <= 760;
}

export function sidebarMaxWidth() {
  return maxWidthFor(globalThis.innerWidth);
}

export function clampSidebarWidth(value) {
  return clampWidth(value, globalThis.innerWidth);
}

export function applySidebarWidth(width) {
  const clamped = clampSidebarWidth(width);
  state.sidebarWidth = clamped;
  refs.shell?.style.setProperty('--sidebar-expanded-width', `${clamped}px`);
  if (refs.sidebarResizer) {
    refs.sidebarResizer.setAttribute('aria-valuenow', String(clamped));
    refs.sidebarResizer.setAttribute('aria-valuetext', `${clamped} pixels`);
  }
  return clamped;
}

const isCollapsed = () => !!refs.shell?.classList.contains('sidebar-collapsed');
const isDrawerOpen = () => !!refs.shell?.classList.contains('mobile-rail-open');

function label(button, text, expanded) {
  if (!button) return;
  button.setAttribute('aria-label', text);
  button.title = text;
  button.setAttribute('aria-expanded', expanded ? 'true' : 'false');
}

/**
 * The rail blocks that fade out of a collapsed rail. They leave the tab order
 * and the accessibility tree with it, so focus never lands on what cannot be
 * seen or clicked.
 */
const COLLAPSED_AWAY = ['.sidebar-history', '.invite-access-button', '.sidebar-bottom'];

function syncCollapsedBlocks(away) {
  for (const selector of COLLAPSED_AWAY) refs.sideRail?.querySelector(selector)?.toggleAttribute('inert', away);
}

export function syncSidebarChrome() {
  const mobile = isMobileSidebarViewport();
  const open = isDrawerOpen();
  syncCollapsedBlocks(!mobile && isCollapsed());
  if (mobile) {
    label(refs.sidebarToggle, 'Close sidebar', open);
    label(refs.mobileMenuButton, open ? 'Close sidebar' : 'Open sidebar', open);
    refs.sidebarResizer?.setAttribute('aria-hidden', 'true');
  } else {
    const collapsed = isCollapsed();
    label(refs.sidebarToggle, collapsed ? 'Expand sidebar' : 'Collapse sidebar', !collapsed);
    label(refs.mobileMenuButton, 'Open sidebar', false);
    if (collapsed) refs.sidebarResizer?.setAttribute('aria-hidden', 'true');
    else refs.sidebarResizer?.removeAttribute('aria-hidden');
  }
}

/** The first control of the rail that takes focus when the drawer opens. */
const RAIL_FIRST = "[data-action='toggle-sidebar']";

export function setMobileRailOpen(open) {
  if (!refs.shell) return;
  const wasOpen = isDrawerOpen();
  const hadFocus = !!refs.sideRail?.contains(document.activeElement);
  refs.shell.classList.toggle('mobile-rail-open', !!open);
  if (open) refs.shell.classList.remove('sidebar-collapsed');
  syncSidebarChrome();
  if (!isMobileSidebarViewport() || wasOpen === !!open) return;
  // The drawer covers the page: focus goes into it, and back to the menu button when it closes.
  if (open) refs.sideRail?.querySelector(RAIL_FIRST)?.focus();
  else if (hadFocus) refs.mobileMenuButton?.focus();
}

export function setSidebarCollapsed(collapsed) {
  if (!refs.shell) return;
  if (isMobileSidebarViewport()) {
    if (collapsed) setMobileRailOpen(false);
    return;
  }
  refs.shell.classList.toggle('sidebar-collapsed', !!collapsed);
  setMobileRailOpen(false);
}

export function toggleSidebar() {
  if (isMobileSidebarViewport()) setSidebarCollapsed(true);
  else setSidebarCollapsed(!isCollapsed());
}

export function toggleMobileRail() {
  setMobileRailOpen(!isDrawerOpen());
}

export function syncSidebarViewportState() {
  if (!refs.shell) return;
  if (isMobileSidebarViewport()) refs.shell.classList.remove('sidebar-collapsed', 'is-resizing-sidebar');
  else refs.shell.classList.remove('mobile-rail-open');
  syncSidebarChrome();
}

/** The width a key asks for: Left and Right arrows step, Home and End go to the ends. */
function widthForKey(event) {
  if (event.key === 'Home') return SIDEBAR_WIDTH_MIN;
  if (event.key === 'End') return sidebarMaxWidth();
  const step = arrowStep(event.key, event.shiftKey);
  return step && step.dx ? state.sidebarWidth + step.dx : null;
}

function onResizerKey(event) {
  if (isCollapsed()) return;
  const next = widthForKey(event);
  if (next === null) return;
  event.preventDefault();
  applySidebarWidth(next);
  savePrefs();
}

function onResizerDown(event) {
  if (event.button !== 0 || isCollapsed() || isMobileSidebarViewport()) return;
  const shell = refs.shell;
  const handle = refs.sidebarResizer;
  const pointer = event.pointerId;
  event.preventDefault();
  closePopups();
  shell.classList.add('is-resizing-sidebar');
  try {
    handle.setPointerCapture(pointer);
  } catch {
    /* dragging works without capture */
  }
  const move = (e) => {
    if (e.pointerId === pointer) applySidebarWidth(e.clientX);
  };
  const finish = (e) => {
    if (e.pointerId !== pointer) return;
    globalThis.removeEventListener('pointermove', move);
    globalThis.removeEventListener('pointerup', finish);
    globalThis.removeEventListener('pointercancel', finish);
    try {
      handle.releasePointerCapture(pointer);
    } catch {
      /* capture may already be gone */
    }
    shell.classList.remove('is-resizing-sidebar');
    savePrefs();
  };
  globalThis.addEventListener('pointermove', move);
  globalThis.addEventListener('pointerup', finish);
  globalThis.addEventListener('pointercancel', finish);
}

export function installSidebarResize() {
  const handle = refs.sidebarResizer;
  if (refs.shell && handle) {
    handle.setAttribute('aria-valuemin', String(SIDEBAR_WIDTH_MIN));
    handle.setAttribute('aria-valuemax', String(SIDEBAR_WIDTH_MAX));
    applySidebarWidth(state.sidebarWidth);
    handle.addEventListener('pointerdown', onResizerDown);
    handle.addEventListener('keydown', onResizerKey);
  }
  globalThis.addEventListener('resize', () => {
    applySidebarWidth(state.sidebarWidth);
    syncSidebarViewportState();
  });
  syncSidebarViewportState();
}
