// Builds the site folder: a copy of public/, the workspace client bundled into
// one script (stored under the three names the pages load), and every page that
// a generator in site/generators/ produces. The output mirrors the asset keys one
// to one and is never edited by hand.
import { cp, mkdir, readdir, rm, readFile, copyFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The client bundle is one script loaded under three names by different pages.
export const CLIENT_SCRIPT_NAMES = ['app.js', 'app.free-quota.js', 'app.plan-or-login.js'];

async function bundleClient(outDir, config) {
  const entry = path.join(root, 'client', 'app.js');
  if (!existsSync(entry)) return;
  let esbuild;
  try {
    esbuild = await import('esbuild');
  } catch {
    throw new Error('esbuild is missing: run "npm ci" in the project folder first');
  }
  const assets = path.join(outDir, 'assets');
  await mkdir(assets, { recursive: true });
  const first = path.join(assets, CLIENT_SCRIPT_NAMES[0]);
  await esbuild.build({
    entryPoints: [entry],
    outfile: first,
    bundle: true,
    format: 'iife',
    target: ['es2020'],
    minify: true,
    legalComments: 'none',
    define: { __SITE_CONFIG__: JSON.stringify(config) },
    logLevel: 'warning',
  });
  for (const name of CLIENT_SCRIPT_NAMES.slice(1)) await copyFile(first, path.join(assets, name));
}

async function runGenerators(outDir, config) {
  const dir = path.join(root, 'site', 'generators');
  if (!existsSync(dir)) return;
  const files = (await readdir(dir)).filter((f) => f.endsWith('.mjs')).sort();
  for (const file of files) {
    const mod = await import(pathToFileURL(path.join(dir, file)).href);
    if (typeof mod.generate !== 'function') throw new Error(`${file} exports no generate()`);
    await mod.generate({ root, outDir, config });
  }
}

export async function buildSite({ configPath, outDir }) {
  const config = JSON.parse(await readFile(configPath, 'utf8'));
  await rm(outDir, { recursive: true, force: true });
  await mkdir(outDir, { recursive: true });
  const publicDir = path.join(root, 'public');
  if (existsSync(publicDir)) await cp(publicDir, outDir, { recursive: true });
  await bundleClient(outDir, config);
  await runGenerators(outDir, config);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({ options: { config: { type: 'string' }, out: { type: 'string' } } });
  if (!values.config || !values.out) {
    console.error('usage: node site/build.mjs --config SITE-CONFIG.json --out DIR');
    process.exit(2);
  }
  buildSite({ configPath: values.config, outDir: values.out }).catch((err) => {
    console.error(`site build failed: ${err.message}`);
    process.exit(1);
  });
}
