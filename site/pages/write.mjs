// Shared steps of the page generators: read a page's template, fill it, and
// write it under the output folder.

import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { html } from '../lib/escape.mjs';
import { ORB_PATH, routeInfo } from '../lib/site.mjs';
import { fillTemplate } from './shared/template.mjs';
import { PAGES_DIR } from './bundle.mjs';

/** The shared panel style of the checkout start and sign-in completion pages. */
export async function panelStyle() {
  return (await readFile(path.join(PAGES_DIR, 'shared', 'panel.css'), 'utf8')).trimEnd();
}

/**
 * The tags that open the <head> of every standalone page, from the character
 * set to the icon. Title and robots rule come from the site's route table, the
 * canonical address from the configured origin; a description line is left out
 * when the page has none.
 * @param {object} config the site configuration
 * @param {string} route the page's path, e.g. "/pricing/"
 * @param {{ description?: string, ogTitle?: string, ogDescription?: string }} tags
 *        ogTitle defaults to the page title
 */
export function headTags(config, route, { description, ogTitle, ogDescription }) {
  const { title, robots } = routeInfo(route);
  const canonical = absolute(config, route);
  return html`<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title}</title>
${description ? html`<meta name="description" content="${description}">
` : ''}<meta name="robots" content="${robots}">
<link rel="canonical" href="${canonical}">
<meta property="og:url" content="${canonical}">
<meta property="og:title" content="${ogTitle ?? title}">
${ogDescription ? html`<meta property="og:description" content="${ogDescription}">
` : ''}<meta property="og:type" content="website">
<link rel="icon" href="${ORB_PATH}" type="image/svg+xml">`.toString();
}

/**
 * @param {string} outDir the site folder
 * @param {string} key the asset key, e.g. "pricing/index.html"
 * @param {string} template path relative to site/pages/
 * @param {Record<string, string>} values
 */
export async function writePage(outDir, key, template, values) {
  const text = fillTemplate(await readFile(path.join(PAGES_DIR, template), 'utf8'), values);
  const file = path.join(outDir, key);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, text);
}

/** The absolute address of a site path on the configured web origin. */
export function absolute(config, sitePath) {
  if (!config || typeof config.origin !== 'string' || !/^https?:\/\/[^/]+$/.test(config.origin)) {
    throw new Error('site config has no valid "origin"');
  }
  return config.origin + sitePath;
}
