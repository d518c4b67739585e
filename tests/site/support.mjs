// Helpers of the site tests: the built site folder and its configuration, a
// loopback server over that folder (with a stand-in for the analytics
// endpoint the tracker posts to), and Debian's chromium.
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandIn } from '../support/standin.mjs';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export { CHROMIUM_ARGS, launchBrowser } from '../support/chromium.mjs';
export { siteBuild } from '../support/site-build.mjs';


/** Every file of the site folder as an asset key ("/docs/index.html"). */
export async function storedKeys(siteDir) {
  const keys = new Set();
  async function walk(dir) {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) await walk(full);
      else keys.add('/' + path.relative(siteDir, full).split(path.sep).join('/'));
    }
  }
  await walk(siteDir);
  return keys;
}

/**
 * The stored key a site path names, or null: the path itself, or its
 * index.html when it ends with "/" (the way the pages address each other).
 */
export function keyForPath(path_, keys) {
  const candidate = path_.endsWith('/') ? `${path_}index.html` : path_;
  if (keys.has(candidate)) return candidate;
  if (!path_.endsWith('/') && keys.has(`${path_}/index.html`)) return `${path_}/index.html`;
  return null;
}

/**
 * Serves the site folder on 127.0.0.1 at a free port through the service's
 * stand-in: POST /api/analytics/events answers 204 as the service does, other
 * /api/ paths answer 404, and every API request is recorded (`calls`).
 */
export function serveSite(siteDir) {
  return startStandIn({ siteDir, routes: { 'POST /api/analytics/events': { status: 204 } } });
}

/** The sixteen content pages in their fixed order, and the six standalone pages of this area. */
export const CONTENT_KEYS = [
  'api-cost-calculator', 'local-deployment', 'run-locally', 'hardware-requirements',
  'context-window', 'open-source', 'benchmarks', 'faq', 'features', 'tools',
  'use-cases', 'code', 'review', 'alternatives', 'vs/glm-5-2', 'blog',
];
export const CONTENT_ROUTES = CONTENT_KEYS.map((k) => `/${k}/`);
export const STANDALONE_ROUTES = ['/docs/', '/open-api/', '/download/', '/privacy/', '/terms/', '/404.html'];

/** The file of a route in the site folder. */
export function routeFile(siteDir, route) {
  return path.join(siteDir, ...(route.endsWith('/') ? `${route}index.html` : route).split('/'));
}
