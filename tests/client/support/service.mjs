// The real service for the client's journeys: the built site folder and the
// deterministic built-in test model, with guest allowances high enough for
// every journey.
import { launchService } from '../../support/service.mjs';

export { serviceBinary } from '../../support/service.mjs';

/**
 * @param {{ siteDir: string, env?: Record<string, string> }} options
 */
export function startService({ siteDir, env = {} }) {
  return launchService({
    label: 'client',
    env: {
      CORVIX_SITE_DIR: siteDir,
      CORVIX_MODEL_BACKEND: 'test',
      CORVIX_SESSION_SECRET: 'client-journeys-session-secret-0123456789',
      CORVIX_GUEST_DAILY_MESSAGES: '1000',
      CORVIX_GUEST_PER_MINUTE: '1000',
      ...env,
    },
  });
}
