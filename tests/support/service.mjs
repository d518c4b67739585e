// The one launcher of the real service for every suite that runs it: started
// on 127.0.0.1 at a port the system picks (or the one asked for), over plain
// HTTP unless the suite gives it a certificate, with a fresh data folder that
// close() removes (a folder the suite passes in is kept). The service's
// environment is PATH plus what the suite gives, so nothing of the test
// runner's own environment changes what the service does.
import { spawn, execFileSync } from 'node:child_process';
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

/**
 * Starts the service and waits until it reports its address.
 * @param {{ env?: Record<string, string>, args?: string[], http?: boolean, port?: number,
 *           dataDir?: string, label?: string, binary?: string, prefix?: string[] }} [options]
 *   env: the settings the suite gives (over PATH); http: false serves TLS with the
 *   certificate the env names; label names a data folder made here; prefix: a
 *   command the service runs under (prlimit, valgrind), with its arguments
 * @returns {Promise<{ origin: string, port: number, dataDir: string,
 *   child: import('node:child_process').ChildProcess, exited: Promise<{code: number|null, signal: string|null}>,
 *   output(): string, sql(query: string): any[], close(): Promise<{code: number|null, signal: string|null}> }>}
 */
export async function launchService({ env = {}, args = [], http = true, port = 0, dataDir, label = 'service', binary, prefix = [] } = {}) {
  const program = binary ?? requiredServiceBinary();
  const ownFolder = !dataDir;
  const folder = dataDir ?? (await mkdtemp(path.join(tmpdir(), `corvix-${label}-service-`)));
  const command = [...prefix, program, '--listen', `127.0.0.1:${port}`, '--data-dir', folder, ...(http ? ['--http'] : []), ...args];
  const child = spawn(command[0], command.slice(1), {
    env: { PATH: process.env.PATH, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = exitOf(child);
  let output = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the service did not start within ${START_TIMEOUT_MS} ms:\n${output}`)), START_TIMEOUT_MS);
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
    throw error;
  }
  const database = path.join(folder, 'corvix.db');
  return {
    origin: `${listening.scheme}://127.0.0.1:${listening.port}`,
    port: listening.port,
    dataDir: folder,
    child,
    exited,
    output: () => output,
    /** Rows of a query on the service's database, run with the sqlite3 program. */
    sql(query) {
      const out = execFileSync('sqlite3', ['-json', database, query], { encoding: 'utf8' });
      return out.trim() ? JSON.parse(out) : [];
    },
    /** Stops the service (SIGTERM, then SIGKILL after a grace period); answers how it exited. */
    async close() {
      const result = await stop(child, exited);
      if (ownFolder) await rm(folder, { recursive: true, force: true });
      return result;
    },
  };
}
