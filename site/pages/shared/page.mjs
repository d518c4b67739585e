// Small helpers every standalone page script needs: reading a JSON answer that
// may not be JSON, and reporting analytics through the tracker, which loads
// deferred and so usually installs itself after the page script has run.

/**
 * The answer's body as an object; a body that is not a JSON object counts as
 * an empty object.
 * @param {Response} response
 * @returns {Promise<Record<string, unknown>>}
 */
export async function readJsonObject(response) {
  try {
    const value = await response.json();
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

/** Delay before the one retry of an analytics report made before the tracker was there. */
export const TRACKER_RETRY_MS = 200;

/**
 * Hands one event to the tracker's global RuvaAnalytics. When the tracker is
 * not installed yet the report is tried once more a little later and then
 * dropped; a failing tracker never disturbs the page.
 */
export function reportToTracker(win, event) {
  const attempt = () => {
    const tracker = win.RuvaAnalytics;
    if (!tracker || typeof tracker.track !== 'function') return false;
    try {
      tracker.track(event);
    } catch {
      // The tracker swallows its own failures; this guards a replaced global.
    }
    return true;
  };
  if (!attempt()) win.setTimeout(attempt, TRACKER_RETRY_MS);
}

/** The HTTP status for analytics metadata, or "network" when there was no answer. */
export function statusOf(response) {
  return response ? response.status : 'network';
}

/** True for a status in the 2xx range. */
export function isSuccess(status) {
  return status >= 200 && status < 300;
}

/**
 * A confirmed payment made before sign-in: the plan waits in this browser
 * until the buyer signs in, and the service then attaches it.
 * @param {Record<string, unknown>} answer a confirmation answer
 */
export function awaitsSignIn(answer) {
  return answer.accountAttached === false || answer.claimPending === true;
}

export const AWAITS_SIGN_IN_TEXT =
  'Payment confirmed. Keep using this browser; after you sign in, corvix will attach this plan to your account automatically.';

/**
 * The workspace query that opens My corvix with the note that a paid plan
 * waits for sign-in; the workspace client reads the same two keys.
 */
export const AWAITS_SIGN_IN_QUERY = Object.freeze({ panel: 'account', payment: 'claim' });
