// What the session record means on screen: the sign-in button, the plan
// meter and the account panel's texts, each decided from the record alone so
// every state can be checked without a page.


/** "Jul 23, 2026" in the user's locale, or "the current billing period" for anything that is not a date. */
export function formatShortDate(value) {
  const date = value === null || value === undefined || value === '' ? new Date(NaN) : new Date(value);
  if (Number.isNaN(date.getTime())) return 'the current billing period';
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}

/** The meter's `data-plan`: the plan id, else the name lower-cased with each run of other characters as one "-". */
export function planSlug(billing) {
  if (billing.planId) return String(billing.planId);
  return String(billing.planName || 'Active plan')
    .toLowerCase()
    .replace(/[^a-z0-9-]+/g, '-');
}

export const planDisplayName = (billing) => String(billing.planName || 'Active plan');

const hasActivePlan = (session) => !!(session.billing && session.billing.active);

/**
 * The sign-in button for a session record.
 * @returns {{ busy: boolean, className: string, title: string, label: string, dotText: string, picture: string }}
 */
export function authButtonView(session) {
  if (session.loading) {
    return { busy: true, className: '', title: 'Checking sign-in status', label: 'Checking', dotText: '', picture: '' };
  }
  if (session.authenticated && session.user) {
    const user = session.user;
    const picture = user.picture ? String(user.picture) : '';
    const initial = (String(user.name || '').trim() || String(user.email || '').trim() || 'G').charAt(0).toUpperCase();
    return {
      busy: false,
      className: 'is-authenticated',
      title: String(user.email || 'Signed in with Google'),
      label: String(user.name || user.email || 'Signed in'),
      dotText: picture ? '' : initial,
      picture,
    };
  }
  if (!session.googleConfigured) {
    return {
      busy: false,
      className: 'is-unconfigured',
      title: 'Google OAuth setup is required. Click for setup details.',
      label: 'Login',
      dotText: 'G',
      picture: '',
    };
  }
  return { busy: false, className: '', title: 'Sign in with Google', label: 'Login', dotText: 'G', picture: '' };
}

/**
 * The plan meter for a session record.
 * @returns {{ className: string, plan: string, name: string, title: string, label: string, fill: string, active: boolean }}
 */
export function planMeterView(session) {
  const upgrade = { className: '', plan: 'none', name: 'Upgrade plan', label: 'Upgrade plan. Open My corvix.', fill: '48%', active: false };
  if (session.loading || session.billingLoading) {
    return { ...upgrade, name: 'Checking plan', title: 'Checking plan access.', label: 'Checking plan access.' };
  }
  if (hasActivePlan(session)) {
    const name = planDisplayName(session.billing);
    const title = `${name} plan is active. Open My corvix.`;
    return { className: 'is-active-plan', plan: planSlug(session.billing), name, title, label: title, fill: '100%', active: true };
  }
  if (session.authenticated) {
    return { ...upgrade, className: 'is-empty-plan', title: 'Upgrade plan in My corvix to unlock protected model calls.' };
  }
  if (!session.googleConfigured) {
    return { ...upgrade, className: 'is-setup-required', title: 'Open My corvix to finish setup and choose a plan.' };
  }
  return { ...upgrade, title: 'Sign in from My corvix and choose a plan.' };
}

/**
 * A CSS url() for an image address: quoted, with quotes, backslashes and
 * control characters written as CSS escapes, so no address can end the value
 * early or add a declaration.
 */
export function cssUrl(address) {
  // eslint-disable-next-line no-control-regex
  const inner = String(address).replace(/["\\\u0000-\u001f\u007f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  return `url("${inner}")`;
}

// Account panel texts --------------------------------------------------------

const count = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** "5 Agent credits, 2 Swarm uses, 3 corvix Code credits, 12 database calls remain this period." */
export function remainingUsageText(remaining) {
  const r = remaining && typeof remaining === 'object' ? remaining : {};
  let text = `${count(r.agentCredits)} Agent credits, ${count(r.swarmUses)} Swarm uses, ${count(r.ruvaCodeCredits)} corvix Code credits`;
  if (typeof r.databaseCalls === 'number' && Number.isFinite(r.databaseCalls)) {
    text += `, ${Math.max(0, Math.floor(r.databaseCalls))} database calls`;
  }
  return `${text} remain this period.`;
}

export function activePlanText(billing) {
  return `${planDisplayName(billing)} is active through ${formatShortDate(billing.currentPeriodEnd)}.`;
}

export function localAssetsText(chatCount, taskCount) {
  return `${plural(chatCount, 'local conversation')} and ${plural(taskCount, 'local task draft')} are visible in this browser.`;
}

/** The account card's title, copy and button for a session record. */
export function googleCardView(session) {
  const signedIn = session.authenticated === true;
  let copy;
  if (signedIn && session.user) {
    const user = session.user;
    copy = `Signed in as ${user.email || user.name || 'Google user'}.`;
  } else if (session.googleConfigured) {
    copy = 'Google login is configured for this domain.';
  } else {
    copy = 'Google OAuth setup is required before sign-in can start.';
  }
  const button = signedIn ? 'Sign out' : session.googleConfigured ? 'Start Google login' : 'Setup required';
  return { title: signedIn ? 'Google session' : 'Google login', copy, button, signOut: signedIn };
}

/** Cap text of an API key: "250 credits/day", or "Auto" without a cap of its own. */
export function formatApiLimit(value, unit) {
  const n = Number(value ?? 0);
  return Number.isFinite(n) && n > 0 ? `${n} ${unit}` : 'Auto';
}
