// The built site folder and the site configuration it was built with, as
// ctest names them (CORVIX_SITE_DIR, CORVIX_SITE_CONFIG).
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

function required(name, what) {
  const value = process.env[name];
  if (!value || !existsSync(value)) throw new Error(`${name} must name the built ${what} (run the test through ctest)`);
  return path.resolve(value);
}

/** @returns {{ siteDir: string, config: any }} */
export function siteBuild() {
  const siteDir = required('CORVIX_SITE_DIR', 'site folder');
  const config = JSON.parse(readFileSync(required('CORVIX_SITE_CONFIG', 'site config'), 'utf8'));
  return { siteDir, config };
}
