// What the desktop shell puts into its pages, as initialisation scripts for a
// browser context: the surface marker, and a bridge that records the commands
// pages send it.

/** The marker the shell installs in every page before any page script. */
export const DESKTOP_MARKER = `
  Object.defineProperty(window, '__CORVIX_DESKTOP__', { value: true, configurable: false });
  if (document.documentElement) {
    document.documentElement.dataset.surface = 'desktop';
    document.documentElement.dataset.desktopApp = 'corvix';
  }`;

/**
 * A bridge like the shell's: core.invoke records each call in
 * window.__bridgeCalls and answers null, or rejects with `refusal` when given.
 */
export function fakeBridge(refusal = null) {
  return `
    window.__bridgeCalls = [];
    window.__CORVIX_BRIDGE__ = { core: { invoke(command, args) {
      window.__bridgeCalls.push({ command, args });
      return ${refusal === null ? 'Promise.resolve(null)' : `Promise.reject(${JSON.stringify(refusal)})`};
    } } };`;
}
