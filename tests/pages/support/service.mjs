// The real service for the journeys that must reach it, serving the site it
// carries built in (the same build's site folder, packed); what it stored is
// read back from its database with sqlite3.

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launchService, serviceBinary } from '../../support/service.mjs';

export { serviceBinary };

/**
 * @param {{ env?: Record<string, string> }} [options]
 */
export async function startService({ env = {} } = {}) {
  const bin = serviceBinary();
  if (!bin) throw new Error('CORVIX_SERVICE_BIN does not name the built service');
  // The tests' own CORVIX_SITE_DIR names the site folder for them; the service
  // would take it as an order to serve that folder instead of its built-in site.
  const { CORVIX_SITE_DIR: _folder, ...inherited } = process.env;
  const service = await launchService({ binary: bin, label: 'pages', env: { ...inherited, ...env } });
  const database = path.join(service.dataDir, 'corvix.db');

  return {
    ...service,
    /** Rows of a read-only query on the service's database. */
    query(sql) {
      const out = execFileSync('sqlite3', ['-readonly', '-json', database, sql], { encoding: 'utf8' });
      return out.trim() ? JSON.parse(out) : [];
    },
  };
}
