// Address rules of the desktop surface, as pure functions of the page's
// address. Inside the desktop shell every same-origin address the client
// builds keeps surface=desktop, so pages opened from it know where they run.

export const BOOTABLE_PANELS = Object.freeze([
  'chat', 'account', 'agents', 'tasks', 'artifacts', 'code', 'swarm', 'api', 'settings', 'invite',
]);

/**
 * Whether the page runs on the desktop surface: the query says surface=desktop
 * exactly, or the shell's marker global is the boolean true.
 * @param {URLSearchParams} params
 */
export function isDesktopSurface(params, marker) {
  return params.get('surface') === 'desktop' || marker === true;
}

/**
 * Keeps the desktop surface on a same-origin address. Resolves `path` against
 * the origin (not the page's path), leaves foreign addresses absolute and
 * untouched, and sets surface=desktop in place or at the end.
 */
export function withDesktopSurface(path, { desktop, origin }) {
  if (!desktop) return path;
  const url = new URL(path, `${origin}/`);
  if (url.origin !== origin) return url.href;
  url.searchParams.set('surface', 'desktop');
  return url.pathname + url.search + url.hash;
}

/** The path that starts Google sign-in at the service and comes back to `returnTo`. */
export function googleLoginPath(returnTo, { desktop, origin }) {
  const url = new URL('/api/auth/google', `${origin}/`);
  const back = returnTo || '/';
  url.searchParams.set('return_to', desktop ? withDesktopSurface(back, { desktop, origin }) : back);
  if (desktop) url.searchParams.set('surface', 'desktop');
  return url.pathname + url.search;
}

/** The bootable panel named by the "panel" parameter, or "". */
export function panelFromParams(params) {
  const panel = (params.get('panel') || '').trim();
  return BOOTABLE_PANELS.includes(panel) ? panel : '';
}
