// Shared steps of the page generators: read a page's template, fill it, and
// write it under the output folder.

import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fillTemplate } from './shared/template.mjs';
import { PAGES_DIR } from './bundle.mjs';

/** The shared panel style of the checkout start and sign-in completion pages. */
export async function panelStyle() {
  return (await readFile(path.join(PAGES_DIR, 'shared', 'panel.css'), 'utf8')).trimEnd();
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
