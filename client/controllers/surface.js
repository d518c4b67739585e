// Boot parameters and the desktop surface, fixed when the script starts, and
// the hand-off of addresses to the desktop shell's bridge. The rules are the
// ones every page-side script shares; this module binds them to this page.
import * as rules from '../../common/surface.mjs';
import { panelFromParams } from '../state/panels.js';

/** Query parameters of the page at script start; never re-read. */
export const bootParams = new URLSearchParams(globalThis.location ? globalThis.location.search : '');

/** Whether the page runs in the desktop shell (or was opened with surface=desktop). */
export const desktopSurface = rules.isDesktopSurface(bootParams, globalThis[rules.MARKER_GLOBAL]);

const surface = () => ({ desktop: desktopSurface, origin: globalThis.location.origin });

export function withDesktopSurface(path) {
  return rules.withDesktopSurface(path, surface());
}

export function googleLoginPath(returnTo) {
  return rules.googleLoginPath(returnTo, surface());
}

export function initialPanelFromUrl() {
  return panelFromParams(bootParams);
}

/**
 * The sign-in address to open in the user's browser, bound to this window
 * (see rules.bindDesktopSignIn).
 */
export function bindDesktopSignIn(path) {
  return rules.bindDesktopSignIn(globalThis, path);
}

/**
 * On the desktop surface, opens `path` in the user's browser through the
 * shell (or a new browsing context when the shell refuses) and resolves true;
 * on the web resolves false so the caller navigates itself.
 */
export function openExternalForDesktop(path) {
  return rules.openOutside(globalThis, path, desktopSurface);
}
