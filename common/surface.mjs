// The desktop surface, as every page-side script sees it: the workspace client
// and the standalone pages. A page runs on the desktop surface when its query
// says surface=desktop or when the shell's marker defined the global
// __CORVIX_DESKTOP__ as the boolean true. On that surface every same-origin
// address a page builds keeps surface=desktop, and pages that must run in the
// user's browser go to the shell's open_external command.
//
// Each bundle carries its own copy of these helpers (the pages load no shared
// script), so everything here is small and free of page state: the window is
// passed in.

/** The global name under which the desktop shell exposes its bridge. */
export const BRIDGE_GLOBAL = '__CORVIX_BRIDGE__';

/** The global the shell's marker defines as true. */
export const MARKER_GLOBAL = '__CORVIX_DESKTOP__';

/**
 * Whether a page with these query parameters and this marker value runs on the
 * desktop surface: surface=desktop exactly, or the marker is the boolean true.
 * @param {URLSearchParams} params
 * @param {unknown} marker
 */
export function isDesktopSurface(params, marker) {
  return params.get('surface') === 'desktop' || marker === true;
}

/**
 * Whether the page in `win` runs on the desktop surface; a window without a
 * readable address counts by its marker alone.
 * @param {Window} win
 */
export function detectDesktopSurface(win) {
  let params;
  try {
    params = new URLSearchParams(win.location.search);
  } catch {
    params = new URLSearchParams();
  }
  return isDesktopSurface(params, win[MARKER_GLOBAL]);
}

/** Marks the root element the way the shell's marker does. */
export function markDesktopSurface(doc) {
  doc.documentElement.setAttribute('data-surface', 'desktop');
}

/**
 * An address resolved against the origin (not the page's own path), or null
 * when it is no valid address.
 * @returns {URL | null}
 */
function resolveAddress(path, origin) {
  try {
    return new URL(String(path), origin + '/');
  } catch {
    return null;
  }
}

function keepDesktop(url) {
  url.searchParams.set('surface', 'desktop');
  return url.pathname + url.search + url.hash;
}

/**
 * The same-origin address `path` names, with surface=desktop set in place or
 * added at the end; null for an address of another origin or none at all.
 * @param {string} path
 * @param {string} origin the page's origin, e.g. "https://example.test"
 * @returns {string | null}
 */
export function desktopAddress(path, origin) {
  const url = resolveAddress(path, origin);
  return url && url.origin === origin ? keepDesktop(url) : null;
}

/**
 * Keeps surface=desktop on a same-origin address. Off the desktop surface, and
 * for what is no valid address, the path comes back unchanged; an address of
 * another origin comes back absolute and untouched.
 * @param {string} path
 * @param {{ desktop: boolean, origin: string }} surface
 */
export function withDesktopSurface(path, { desktop, origin }) {
  if (!desktop) return path;
  const url = resolveAddress(path, origin);
  if (!url) return path;
  return url.origin === origin ? keepDesktop(url) : url.href;
}

/**
 * The path that starts Google sign-in at the service and comes back to
 * `returnTo` (the site root when empty); on the desktop surface both keep
 * surface=desktop.
 * @param {string} returnTo
 * @param {{ desktop: boolean, origin: string }} surface
 */
export function googleLoginPath(returnTo, { desktop, origin }) {
  const url = new URL('/api/auth/google', `${origin}/`);
  const back = returnTo || '/';
  url.searchParams.set('return_to', desktop ? withDesktopSurface(back, { desktop, origin }) : back);
  if (desktop) url.searchParams.set('surface', 'desktop');
  return url.pathname + url.search;
}

/**
 * The sign-in address a desktop page hands to the user's browser: the service's
 * Google sign-in start, as the service answered it, keeps surface=desktop and
 * returns to a desktop address (`fallbackReturn` when it names none). Other
 * addresses, and every address off the desktop surface, come back unchanged.
 * @param {string} path the sign-in path the service answered with
 * @param {{ desktop: boolean, origin: string, fallbackReturn?: string }} surface
 */
export function desktopSignInPath(path, { desktop, origin, fallbackReturn = '/pricing/' }) {
  if (!desktop) return path;
  const url = resolveAddress(path, origin);
  if (!url || url.origin !== origin) return path;
  if (url.pathname === '/api/auth/google') {
    const current = url.searchParams.get('return_to');
    url.searchParams.set('return_to', withDesktopSurface(current || fallbackReturn, { desktop, origin }));
    url.searchParams.set('surface', 'desktop');
  }
  return url.pathname + url.search + url.hash;
}

/**
 * The session-storage key under which a window keeps the verifier of the
 * desktop sign-in it started. Session storage belongs to the window's tab and
 * origin: the completion page, opened later in the same window, finds it;
 * another window or browser never does.
 */
export const SIGN_IN_VERIFIER_KEY = 'corvix.desktopSignInVerifier';

/** The service's sign-in start. */
const SIGN_IN_START = '/api/auth/google';

function base64url(bytes, win) {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return win.btoa(text).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

/**
 * Binds a desktop sign-in to this window, the way native apps bind theirs
 * (RFC 8252 with an RFC 7636 proof key): for the service's sign-in start, a
 * new one-time verifier (32 random bytes, 43 characters) goes into the
 * window's session storage and only its S256 challenge goes on the address
 * (`code_challenge`, `code_challenge_method`); the completion page sends the
 * verifier with the code. A newer start replaces the verifier. Other
 * addresses come back unchanged; so does the start when the window cannot
 * make or keep a verifier (the service then refuses the start).
 * @param {Window} win
 * @param {string} path
 * @returns {Promise<string>}
 */
export async function bindDesktopSignIn(win, path) {
  const url = resolveAddress(path, win.location.origin);
  if (!url || url.origin !== win.location.origin || url.pathname !== SIGN_IN_START) return path;
  try {
    const verifier = base64url(win.crypto.getRandomValues(new Uint8Array(32)), win);
    const digest = await win.crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
    win.sessionStorage.setItem(SIGN_IN_VERIFIER_KEY, verifier);
    url.searchParams.set('code_challenge', base64url(new Uint8Array(digest), win));
    url.searchParams.set('code_challenge_method', 'S256');
  } catch {
    return path;
  }
  return url.pathname + url.search + url.hash;
}

/**
 * The verifier this window keeps for its desktop sign-in, or "" when it
 * started none (or its storage cannot be read).
 * @param {Window} win
 */
export function keptSignInVerifier(win) {
  try {
    return win.sessionStorage.getItem(SIGN_IN_VERIFIER_KEY) || '';
  } catch {
    return '';
  }
}

/** Forgets the verifier once it has signed the window in. */
export function forgetSignInVerifier(win) {
  try {
    win.sessionStorage.removeItem(SIGN_IN_VERIFIER_KEY);
  } catch {
    // Nothing kept, or nothing that can be removed.
  }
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
