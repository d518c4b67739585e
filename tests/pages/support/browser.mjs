// Browser-test helpers: Debian's chromium driven by playwright-core, the
// built site and its configuration from the build, the desktop shell's page
// marker, and a fake shell bridge that records the commands pages send it.

import { DESKTOP_MARKER } from '../../support/desktop-shell.mjs';

export { launchBrowser } from '../../support/chromium.mjs';
export { siteBuild } from '../../support/site-build.mjs';
export { DESKTOP_MARKER, fakeBridge } from '../../support/desktop-shell.mjs';

/** Records window.open calls in window.__opened instead of opening anything. */
export const RECORD_WINDOW_OPEN = `
  window.__opened = [];
  window.open = (url, name, features) => { window.__opened.push({ url: String(url), name, features }); return null; };`;

/**
 * A fresh context and page; page errors are collected in `errors`.
 * @param {import('playwright-core').Browser} browser
 * @param {{ desktopMarker?: boolean, initScripts?: string[], viewport?: {width: number, height: number} }} [options]
 */
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1280, height: 860 } });
  if (options.desktopMarker) await context.addInitScript(DESKTOP_MARKER);
  for (const script of options.initScripts || []) await context.addInitScript(script);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  return { context, page, errors };
}

/** Text of an element, trimmed. */
export async function textOf(page, selector) {
  return ((await page.locator(selector).textContent()) || '').trim();
}

/** Stands in for the tracker: records in window.__tracked what a page reports. */
export const TRACK_RECORDER = `
  window.__tracked = [];
  window.RuvaAnalytics = { track(event) { window.__tracked.push(event); }, flush() {}, syncPage() {} };`;
