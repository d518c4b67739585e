// Boot parameters and the desktop surface, fixed when the script starts, and
// the hand-off of addresses to the desktop shell's bridge.
import * as rules from '../lib/surface.js';

/** Query parameters of the page at script start; never re-read. */
export const bootParams = new URLSearchParams(globalThis.location ? globalThis.location.search : '');

/** Whether the page runs in the desktop shell (or was opened with surface=desktop). */
export const desktopSurface = rules.isDesktopSurface(bootParams, globalThis.__CORVIX_DESKTOP__);

const pageOrigin = () => globalThis.location.origin;

export function withDesktopSurface(path) {
  return rules.withDesktopSurface(path, { desktop: desktopSurface, origin: pageOrigin() });
}

export function googleLoginPath(returnTo) {
  return rules.googleLoginPath(returnTo, { desktop: desktopSurface, origin: pageOrigin() });
}

export function initialPanelFromUrl() {
  return rules.panelFromParams(bootParams);
}

/** The shell bridge's invoke function, looked up on every call; null without a bridge. */
export function desktopBridgeInvoke() {
  const bridge = globalThis.__CORVIX_BRIDGE__;
  if (!bridge || (typeof bridge !== 'object' && typeof bridge !== 'function')) return null;
  if (bridge.core && typeof bridge.core.invoke === 'function') return bridge.core.invoke.bind(bridge.core);
  if (typeof bridge.invoke === 'function') return bridge.invoke.bind(bridge);
  return null;
}

/**
 * On the desktop surface, opens `path` in the user's browser through the
 * shell (or a new browsing context when the shell refuses) and resolves true;
 * on the web resolves false so the caller navigates itself.
 */
export async function openExternalForDesktop(path) {
  if (!desktopSurface) return false;
  const target = new URL(path, `${pageOrigin()}/`).href;
  const invoke = desktopBridgeInvoke();
  if (invoke) {
    try {
      await invoke('open_external', { url: target });
      return true;
    } catch {
      /* fall through to a new browsing context */
    }
  }
  globalThis.open(target, '_blank', 'noopener,noreferrer');
  return true;
}
