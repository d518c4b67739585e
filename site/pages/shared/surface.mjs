// The desktop surface as the standalone pages see it. A page runs on the desktop
// surface when its query says surface=desktop or when the shell's marker defined
// the global __CORVIX_DESKTOP__ as the boolean true. On that surface every
// same-origin address a page builds keeps surface=desktop, and pages that must
// run in the user's browser go to the shell's open_external command.
//
// Each page bundles its own copy of these helpers (the pages load no shared
// script), so everything here is small and free of page state.

/** The global name under which the desktop shell exposes its bridge. */
export const BRIDGE_GLOBAL = '__CORVIX_BRIDGE__';

/**
 * @param {Window} win
 * @returns {boolean}
 */
export function detectDesktopSurface(win) {
  let fromQuery = false;
  try {
    fromQuery = new URLSearchParams(win.location.search).get('surface') === 'desktop';
  } catch {
    fromQuery = false;
  }
  return fromQuery || win.__CORVIX_DESKTOP__ === true;
}

/** Marks the root element the way the shell's marker does. */
export function markDesktopSurface(doc) {
  doc.documentElement.setAttribute('data-surface', 'desktop');
}

/**
 * An address resolved against the origin (not the page's own path), or null
 * when it is no valid address.
 * @param {string} path
 * @param {string} origin
 * @returns {URL | null}
 */
function resolveAddress(path, origin) {
  try {
    return new URL(String(path), origin + '/');
  } catch {
    return null;
  }
}

/**
 * Keeps surface=desktop on a same-origin address. Off the desktop surface the
 * path comes back unchanged; an address of another origin comes back absolute
 * and untouched. Paths resolve against the origin, not the page's own path.
 * @param {string} path
 * @param {boolean} desktop
 * @param {string} origin the page's origin, e.g. "https://example.test"
 */
export function withDesktopSurface(path, desktop, origin) {
  if (!desktop) return path;
  const url = resolveAddress(path, origin);
  if (!url) return path;
  if (url.origin !== origin) return url.href;
  url.searchParams.set('surface', 'desktop');
  return url.pathname + url.search + url.hash;
}

/**
 * The sign-in address a desktop page hands to the user's browser: the service's
 * Google sign-in start keeps surface=desktop and returns to a desktop address.
 * @param {string} path the sign-in path the service answered with
 * @param {boolean} desktop
 * @param {string} origin
 * @param {string} [fallbackReturn] return path when the address names none
 */
export function desktopSignInPath(path, desktop, origin, fallbackReturn = '/pricing/') {
  if (!desktop) return path;
  const url = resolveAddress(path, origin);
  if (!url) return path;
  if (url.origin !== origin) return path;
  if (url.pathname === '/api/auth/google') {
    const current = url.searchParams.get('return_to');
    url.searchParams.set('return_to', withDesktopSurface(current || fallbackReturn, true, origin));
    url.searchParams.set('surface', 'desktop');
  }
  return url.pathname + url.search + url.hash;
}

/**
 * The shell bridge's invoke function: core.invoke first, then a plain invoke.
 * Looked up on every call, since the bridge may appear after the page script.
 * @returns {((command: string, args: object) => Promise<unknown>) | null}
 */
export function bridgeInvoke(win) {
  const bridge = win[BRIDGE_GLOBAL];
  if (!bridge || (typeof bridge !== 'object' && typeof bridge !== 'function')) return null;
  if (bridge.core && typeof bridge.core.invoke === 'function') return bridge.core.invoke.bind(bridge.core);
  if (typeof bridge.invoke === 'function') return bridge.invoke.bind(bridge);
  return null;
}

/**
 * Opens an address in the user's browser when the page runs on the desktop
 * surface: through the shell's open_external command, or, when there is no
 * bridge or it refuses, in a new browsing context without opener or referrer.
 * Off the desktop surface it does nothing and reports false, so the caller
 * navigates itself.
 * @returns {Promise<boolean>}
 */
export async function openOutside(win, target, desktop) {
  if (!desktop) return false;
  // An address that does not resolve is left as given; the browser decides
  // what to make of it.
  const resolved = resolveAddress(target, win.location.origin);
  const absolute = resolved ? resolved.href : String(target);
  const invoke = bridgeInvoke(win);
  if (invoke) {
    try {
      await invoke('open_external', { url: absolute });
      return true;
    } catch {
      // The shell refused or failed: fall back to a new browsing context.
    }
  }
  try {
    win.open(absolute, '_blank', 'noopener,noreferrer');
  } catch {
    // Nothing more a page can do.
  }
  return true;
}
