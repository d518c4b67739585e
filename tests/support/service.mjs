// The real service for the browser journeys: started on loopback over plain
// HTTP on a port the system picks, with a fresh data folder that close()
// removes. Each suite decides the service's environment.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

/** The service binary named by CORVIX_SERVICE_BIN, or null when the build has none. */
export function serviceBinary() {
  const bin = process.env.CORVIX_SERVICE_BIN;
  return bin && existsSync(bin) ? bin : null;
}

/**
 * Starts the service and waits until it reports its address.
 * @param {{ binary: string, env: Record<string, string>, label: string }} options
 *        env is the service's whole environment; label names the data folder
 * @returns {Promise<{ origin: string, dataDir: string, output(): string, close(): Promise<void> }>}
 */
export async function launchService({ binary, env, label }) {
  const dataDir = await mkdtemp(path.join(tmpdir(), `corvix-${label}-service-`));
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, '--http'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const started = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the service did not start:\n${output}`)), 20000);
    const onData = (chunk) => {
      output += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the service exited with ${code}:\n${output}`));
    });
  });
  let origin;
  try {
    origin = await started;
  } catch (error) {
    // A service that never came up leaves neither a process nor its folder.
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await exited;
    }
    await rm(dataDir, { recursive: true, force: true });
    throw error;
  }
  return {
    origin,
    dataDir,
    output: () => output,
    async close() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
