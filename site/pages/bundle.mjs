// Bundles a page script's ES modules into one classic script with esbuild:
// standalone files for /assets/, inline text for the self-contained pages.

import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const PAGES_DIR = path.dirname(fileURLToPath(import.meta.url));

/**
 * @param {string} entry path of the entry module, relative to site/pages/
 * @param {Record<string, unknown>} [constants] build-time constants, by global name
 * @returns {Promise<string>} the script text
 */
export async function bundleScript(entry, constants = {}) {
  const esbuild = await import('esbuild');
  const define = Object.fromEntries(Object.entries(constants).map(([name, value]) => [name, JSON.stringify(value)]));
  const result = await esbuild.build({
    entryPoints: [path.join(PAGES_DIR, entry)],
    bundle: true,
    write: false,
    format: 'iife',
    target: ['es2020'],
    minify: true,
    legalComments: 'none',
    define,
    logLevel: 'warning',
  });
  const text = result.outputFiles[0].text;
  // esbuild escapes "</script" inside strings; an inline script depends on it.
  if (/<\/script/i.test(text)) throw new Error(`${entry}: bundled script contains a closing script tag`);
  return text.trimEnd();
}
