// Writes the two standalone scripts of the site's pages: the analytics
// tracker and the feedback widget, whose feedback address is the configured
// web origin (the same whatever origin the page itself was loaded from).

import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { bundleScript } from '../pages/bundle.mjs';
import { absolute } from '../pages/write.mjs';

export async function generate({ outDir, config }) {
  const assets = path.join(outDir, 'assets');
  await mkdir(assets, { recursive: true });
  await writeFile(path.join(assets, 'analytics.js'), (await bundleScript('analytics/entry.mjs')) + '\n');
  await writeFile(
    path.join(assets, 'feedback.js'),
    (await bundleScript('feedback/entry.mjs', { __FEEDBACK_URL__: absolute(config, '/api/feedback') })) + '\n',
  );
}
