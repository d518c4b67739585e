// Starts the real service on loopback for the journeys that need no failure
// on demand: the built site folder and the deterministic built-in test model,
// with guest allowances high enough for every journey.
import { launchService } from '../../support/service.mjs';

export { serviceBinary } from '../../support/service.mjs';

/**
 * @param {{ binary: string, siteDir: string, env?: Record<string, string> }} options
 * @returns {Promise<{ origin: string, close(): Promise<void>, output(): string }>}
 */
export function startService({ binary, siteDir, env = {} }) {
  return launchService({
    binary,
    label: 'client',
    env: {
      ...process.env,
      CORVIX_SITE_DIR: siteDir,
      CORVIX_MODEL_BACKEND: 'test',
      CORVIX_SESSION_SECRET: 'client-journeys-session-secret-0123456789',
      CORVIX_GUEST_DAILY_MESSAGES: '1000',
      CORVIX_GUEST_PER_MINUTE: '1000',
      ...env,
    },
  });
}
