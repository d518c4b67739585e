// Browser-test helpers: Debian's chromium driven by playwright-core, the
// built site and its configuration from the build, the desktop shell's page
// marker, and a fake shell bridge that records the commands pages send it.

import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';

export { launchBrowser } from '../../support/chromium.mjs';

/** The initialisation script the desktop shell installs in every page. */
export const DESKTOP_MARKER =
  '\n  Object.defineProperty(window, "__CORVIX_DESKTOP__", { value: true, configurable: false });\n' +
  '  document.documentElement.dataset.surface = "desktop";\n' +
  '  document.documentElement.dataset.desktopApp = "corvix";\n';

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

/** Records window.open calls in window.__opened instead of opening anything. */
export const RECORD_WINDOW_OPEN = `
  window.__opened = [];
  window.open = (url, name, features) => { window.__opened.push({ url: String(url), name, features }); return null; };`;

function required(name) {
  const value = process.env[name];
  if (!value || !existsSync(value)) {
    throw new Error(`${name} must name the built ${name === 'CORVIX_SITE_DIR' ? 'site folder' : 'site config'} (run through ctest)`);
  }
  return value;
}

/** The built site folder and its configuration, as the build made them. */
export function siteBuild() {
  const siteDir = path.resolve(required('CORVIX_SITE_DIR'));
  const config = JSON.parse(readFileSync(required('CORVIX_SITE_CONFIG'), 'utf8'));
  return { siteDir, config };
}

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
