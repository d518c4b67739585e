// What a failed chat request tells the user. The first matching row wins, so
// an answer's status outranks the flags it carries except where a flag is
// more specific (a browser check before a bare 403, the trial limit before a
// bare 429).

/**
 * @typedef {object} RequestError
 * @property {string} [name]
 * @property {string} [message]
 * @property {number} [status]            status code of the answer, 0 without one
 * @property {boolean} [turnstileRequired]
 * @property {boolean} [rateLimited]
 * @property {boolean} [guestCreditReleased]
 */

const FRIENDLY_ERRORS = [
  {
    when: (e) => e.status === 401,
    title: 'Sign-in required',
    body: () => 'Sign in with Google, then retry this request.',
    label: 'Sign in to continue',
  },
  {
    when: (e) => e.turnstileRequired === true,
    title: 'Browser check needed',
    body: () => 'Please retry the message in this browser.',
    label: 'Retry',
  },
  {
    when: (e) => e.status === 403,
    title: 'Permission required',
    body: () => 'This action needs access that has not been granted.',
    label: 'Review permissions',
  },
  {
    when: (e) => e.rateLimited === true,
    title: 'Trial limit reached',
    body: () => 'This network has used the anonymous trial window. Sign in or choose a plan to continue.',
    label: 'Limit reached',
  },
  {
    when: (e) => e.status === 429,
    title: 'Request limit reached',
    body: () => 'Wait a moment, then try the request again.',
    label: 'Try again shortly',
  },
  {
    when: (e) => e.status >= 500,
    title: 'Service is unavailable',
    body: (e) =>
      e.guestCreditReleased === true
        ? 'The model service did not finish the request. Your message allowance was not used, and your prompt is available from Retry.'
        : 'The model service did not finish the request. Your prompt is still available from Retry.',
    label: 'Service unavailable',
  },
  {
    when: (e) => e.name === 'TypeError',
    title: 'Connection interrupted',
    body: () => 'Check the network connection, then try again.',
    label: 'Offline',
  },
];

/**
 * @param {RequestError | null | undefined} error
 * @returns {{ title: string, body: string, label: string }}
 */
export function friendlyError(error) {
  const e = error || {};
  const status = Number(e.status) || 0;
  const view = { ...e, name: e.name, status };
  for (const row of FRIENDLY_ERRORS) {
    if (row.when(view)) return { title: row.title, body: row.body(view), label: row.label };
  }
  return {
    title: 'The request did not finish',
    body: e.message || 'Review the request and try again.',
    label: 'Needs attention',
  };
}

/** The plan-required card's sentence for the sign-in state. */
export function planRequiredCopy(trialExhausted, showLogin) {
  if (showLogin) return 'Choose a plan to continue, or log in for more free quota.';
  if (trialExhausted) return 'Choose a corvix plan to continue.';
  return 'Choose a corvix plan before using protected live model calls.';
}
