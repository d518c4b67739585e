// The real service for the journeys that must reach it: started on a free
// loopback port over plain HTTP with a fresh data folder, serving the site it
// carries built in (the same build's site folder, packed); what it stored is
// read back from its database with sqlite3.

import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

/** The service binary the build made, or null when this build has none. */
export function serviceBinary() {
  const bin = process.env.CORVIX_SERVICE_BIN;
  return bin && existsSync(bin) ? bin : null;
}

/**
 * @param {{ env?: Record<string, string> }} [options]
 */
export async function startService({ env = {} } = {}) {
  const bin = serviceBinary();
  if (!bin) throw new Error('CORVIX_SERVICE_BIN does not name the built service');
  const dataDir = await mkdtemp(path.join(os.tmpdir(), 'corvix-pages-service-'));
  // The tests' own CORVIX_SITE_DIR names the site folder for them; the service
  // would take it as an order to serve that folder instead of its built-in site.
  const { CORVIX_SITE_DIR: _folder, ...inherited } = process.env;
  const child = spawn(bin, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, '--http'], {
    env: { ...inherited, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the service did not start:\n${log}`)), 20000);
    const onData = (chunk) => {
      log += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the service exited with ${code}:\n${log}`));
    });
  });
  const database = path.join(dataDir, 'corvix.db');

  return {
    origin,
    /** Rows of a read-only query on the service's database. */
    query(sql) {
      const out = execFileSync('sqlite3', ['-readonly', '-json', database, sql], { encoding: 'utf8' });
      return out.trim() ? JSON.parse(out) : [];
    },
    async close() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
        if (child.exitCode === null) child.kill('SIGKILL');
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
