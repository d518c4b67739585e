// Starts the real service on loopback for the journeys that need no failure
// on demand: plain HTTP on a port the system picks, a fresh data folder, the
// built site folder, the deterministic built-in test model.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

/** The service binary named by CORVIX_SERVICE_BIN, or null when the build has none. */
export function serviceBinary() {
  const bin = process.env.CORVIX_SERVICE_BIN;
  return bin && existsSync(bin) ? bin : null;
}

/**
 * @param {{ binary: string, siteDir: string, env?: Record<string, string> }} options
 * @returns {Promise<{ origin: string, close(): Promise<void>, output(): string }>}
 */
export async function startService({ binary, siteDir, env = {} }) {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'corvix-client-service-'));
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, '--http'], {
    env: {
      ...process.env,
      CORVIX_SITE_DIR: siteDir,
      CORVIX_MODEL_BACKEND: 'test',
      CORVIX_SESSION_SECRET: 'client-journeys-session-secret-0123456789',
      CORVIX_GUEST_DAILY_MESSAGES: '1000',
      CORVIX_GUEST_PER_MINUTE: '1000',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${output}`)), 20000);
    const onData = (chunk) => {
      output += chunk;
      const match = output.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}:\n${output}`));
    });
  });
  return {
    origin,
    output: () => output,
    async close() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
        if (child.exitCode === null) child.kill('SIGKILL');
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
