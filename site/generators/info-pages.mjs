// Generates the standalone information pages: /docs/, /open-api/, /download/,
// /privacy/, /terms/, /404.html and the desktop window's /offline.html.
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import {
  docsPage, openApiPage, downloadPage, privacyPage, termsPage, notFoundPage, offlinePage,
} from '../templates/info-pages.mjs';
import { bundleScript } from '../pages/bundle.mjs';
import { absolute } from '../lib/site.mjs';

async function write(outDir, file, text) {
  const target = path.join(outDir, file);
  await mkdir(path.dirname(target), { recursive: true });
  await writeFile(target, text);
}

export async function generate({ root, outDir, config }) {
  const { models } = JSON.parse(await readFile(path.join(root, 'catalog', 'models.json'), 'utf8'));
  await write(outDir, 'docs/index.html', docsPage(config));
  await write(outDir, 'open-api/index.html', openApiPage(config, models));
  await write(outDir, 'download/index.html', downloadPage(config,
    await bundleScript('download/entry.mjs', { __LIVE_DOWNLOAD_PAGE__: absolute(config, '/download/') })));
  await write(outDir, 'privacy/index.html', privacyPage(config));
  await write(outDir, 'terms/index.html', termsPage(config));
  await write(outDir, '404.html', notFoundPage(config));
  await write(outDir, 'offline.html', offlinePage());
}
