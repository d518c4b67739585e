// The one launcher of the real service for every suite that runs it: started
// on 127.0.0.1 at a port the system picks (or the one asked for), over plain
// HTTP unless the suite gives it a certificate, with a fresh data folder that
// close() removes (a folder the suite passes in is kept). The service's
// environment is PATH plus what the suite gives (and the test model, asked
// for by name, when the suite names no model server), so nothing of the test
// runner's own environment changes what the service does.
//
// With CORVIX_TEST_POSTGRES set (the socket folder of the tests' PostgreSQL
// cluster, tests/support/postgres.sh), the service stores in PostgreSQL: a
// database named after the data folder (so a suite that restarts the service
// on its folder finds its data again), made on first launch and dropped by
// close() when the folder is the launcher's own. sql() then asks psql.
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

const START_TIMEOUT_MS = 20000;
const STOP_GRACE_MS = 5000;
const LISTENING = /^listening on (https?):\/\/127\.0\.0\.1:(\d+)$/m;

/** The service binary named by CORVIX_SERVICE_BIN, or null when the build has none. */
export function serviceBinary() {
  const bin = process.env.CORVIX_SERVICE_BIN;
  return bin && existsSync(bin) ? bin : null;
}

/** The service binary, or an error saying how to name it. */
export function requiredServiceBinary() {
  const bin = serviceBinary();
  if (!bin) throw new Error('CORVIX_SERVICE_BIN must name the built corvix-service (ctest sets it)');
  return bin;
}

/** The tests' PostgreSQL cluster folder, or null when the suite runs on SQLite. */
export function testCluster() {
  return process.env.CORVIX_TEST_POSTGRES || null;
}

/** The address of database `name` on the test cluster. */
export function clusterUrl(name, cluster = testCluster()) {
  return `postgresql:///${name}?host=${cluster}&user=corvix`;
}

/** Runs SQL on the test cluster's database `name` (default "postgres"); answers psql's output. */
export function clusterSql(sql, name = 'postgres', cluster = testCluster()) {
  return execFileSync('psql', ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', '-d', clusterUrl(name, cluster), '-c', sql], { encoding: 'utf8' });
}

/** Makes a database for this data folder on the test cluster unless it exists; answers its name. */
export function clusterDatabaseFor(folder, cluster = testCluster()) {
  const name = `corvix_${createHash('sha256').update(folder).digest('hex').slice(0, 16)}`;
  const exists = clusterSql(`SELECT 1 FROM pg_database WHERE datname = '${name}'`, 'postgres', cluster).trim();
  if (!exists) clusterSql(`CREATE DATABASE ${name}`, 'postgres', cluster);
  return name;
}

function exitOf(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

async function stop(child, exited) {
  if (child.exitCode === null && child.signalCode === null) {
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), STOP_GRACE_MS);
    await exited;
    clearTimeout(timer);
  }
  return exited;
}

function dropDatabase(name, cluster) {
  clusterSql(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`, 'postgres', cluster);
}

/**
 * Starts the service and waits until it reports its address.
 * @param {{ env?: Record<string, string>, args?: string[], http?: boolean, port?: number,
 *           dataDir?: string, label?: string, binary?: string, prefix?: string[], startTimeout?: number }} [options]
 *   env: the settings the suite gives (over PATH); http: false serves TLS with the
 *   certificate the env names; label names a data folder made here; prefix: a
 *   command the service runs under (prlimit, valgrind), with its arguments; startTimeout:
 *   how long to wait for the address line (longer under valgrind)
 * @returns {Promise<{ origin: string, port: number, dataDir: string,
 *   child: import('node:child_process').ChildProcess, exited: Promise<{code: number|null, signal: string|null}>,
 *   output(): string, sql(query: string): any[], close(): Promise<{code: number|null, signal: string|null}> }>}
 */
export async function launchService({
  env = {}, args = [], http = true, port = 0, dataDir, label = 'service', binary, prefix = [], startTimeout = START_TIMEOUT_MS,
} = {}) {
  const program = binary ?? requiredServiceBinary();
  const ownFolder = !dataDir;
  const folder = dataDir ?? (await mkdtemp(path.join(tmpdir(), `corvix-${label}-service-`)));
  const cluster = testCluster();
  // A suite that names its own database (several instances on one) keeps it.
  const database = cluster && !env.CORVIX_DATABASE_URL ? clusterDatabaseFor(folder, cluster) : null;
  const storeEnv = database
    ? { CORVIX_DATABASE_URL: clusterUrl(database, cluster), CORVIX_SESSION_SECRET: createHash('sha256').update(`session:${folder}`).digest('hex') }
    : {};
  const command = [...prefix, program, '--listen', `127.0.0.1:${port}`, '--data-dir', folder, ...(http ? ['--http'] : []), ...args];
  // A suite that names no model server is answered by the test model, asked
  // for by name, so that the suites also run against a production build
  // (which refuses to start without a model server otherwise).
  const modelEnv = env.CORVIX_UPSTREAM_BASE_URL || env.CORVIX_MODEL_BACKEND || 'CORVIX_USE_TEST_MODEL' in env
    ? {} : { CORVIX_USE_TEST_MODEL: '1' };
  const child = spawn(command[0], command.slice(1), {
    env: { PATH: process.env.PATH, ...storeEnv, ...modelEnv, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = exitOf(child);
  let output = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the service did not start within ${startTimeout} ms:\n${output}`)), startTimeout);
    const onData = (chunk) => {
      output += chunk;
      const match = LISTENING.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ scheme: match[1], port: Number(match[2]) });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`the service exited (${code ?? signal}) before listening:\n${output}`));
    });
  });
  let listening;
  try {
    listening = await address;
  } catch (error) {
    // A service that never came up leaves neither a process nor its folder.
    child.kill('SIGKILL');
    await exited;
    if (ownFolder) await rm(folder, { recursive: true, force: true });
    if (ownFolder && database) dropDatabase(database, cluster);
    throw error;
  }
  const sqliteFile = path.join(folder, 'corvix.db');
  return {
    origin: `${listening.scheme}://127.0.0.1:${listening.port}`,
    port: listening.port,
    dataDir: folder,
    child,
    exited,
    output: () => output,
    /** Rows of a query on the service's database, run with the sqlite3 program or psql. */
    sql(query) {
      if (database) {
        if (!/^\s*(SELECT|WITH)\b/i.test(query)) {
          clusterSql(query, database, cluster);
          return [];
        }
        const out = clusterSql(`SELECT COALESCE(json_agg(q), '[]'::json) FROM (${query.replace(/;\s*$/, '')}) q`, database, cluster);
        return JSON.parse(out);
      }
      const out = execFileSync('sqlite3', ['-json', sqliteFile, query], { encoding: 'utf8' });
      return out.trim() ? JSON.parse(out) : [];
    },
    /** Stops the service (SIGTERM, then SIGKILL after a grace period); answers how it exited. */
    async close() {
      const result = await stop(child, exited);
      if (ownFolder) await rm(folder, { recursive: true, force: true });
      if (ownFolder && database) dropDatabase(database, cluster);
      return result;
    },
  };
}
