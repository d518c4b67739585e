// The one wait of the tests: polls a condition until it holds or a deadline
// passes, and then fails with what was awaited, never sleeps a fixed time.
import { setTimeout as sleep } from 'node:timers/promises';

/**
 * Resolves with the first truthy value of `probe` (which may be async);
 * rejects after `timeout` ms with `what` (a text, or a function giving one
 * when the wait fails) and whatever `detail` adds.
 * @template T
 * @param {string | (() => string)} what
 * @param {() => T | Promise<T>} probe
 * @param {{ timeout?: number, interval?: number, detail?: () => string | Promise<string> }} [options]
 * @returns {Promise<T>}
 */
export async function waitFor(what, probe, { timeout = 20000, interval = 50, detail = () => '' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) {
      const named = typeof what === 'function' ? what() : what;
      const more = await detail();
      throw new Error(`timed out after ${timeout} ms waiting for ${named}${more ? `\n${more}` : ''}`);
    }
    await sleep(interval);
  }
}
