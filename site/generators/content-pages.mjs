// Generates the sixteen content pages: one inner-page template filled from the
// records in site/content/.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { ROUTES } from '../lib/site.mjs';
import { loadRecords, pageNames } from '../lib/records.mjs';
import { renderContentPage } from '../templates/inner-page.mjs';

export async function generate({ root, outDir, config }) {
  const records = await loadRecords(root);
  const nameOf = pageNames(records, ROUTES);
  for (const record of records) {
    const dir = path.join(outDir, ...record.key.split('/'));
    await mkdir(dir, { recursive: true });
    await writeFile(path.join(dir, 'index.html'), renderContentPage(record, { config, nameOf }));
  }
}
