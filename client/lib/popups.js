// The workspace's pop-ups (the model menu and the popup menus), by name, each
// with the function that closes it. Each registers when it is built; opening
// one closes the others through this table, so no menu imports another.

/** Pop-up name to the function that closes it. */
export const POPUP_CLOSERS = {};

/** Closes every registered pop-up but the one named `except`. */
export function closePopups(except = '') {
  for (const [name, close] of Object.entries(POPUP_CLOSERS)) {
    if (name !== except) close();
  }
}
