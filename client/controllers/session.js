// Who is signed in and which plan the account holds, as the service's
// session answers say; the sign-in button and the plan meter show it.
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { toast } from '../lib/toast.js';
import { desktopSurface, googleLoginPath, openExternalForDesktop } from './surface.js';
import { clearTurnstileToken, scheduleTurnstileWarmup } from './turnstile.js';
import { renderHistory } from './history.js';
import { setPanel, renderToolPanel } from './panels.js';
import { syncFloatingControlsToViewport } from './floating.js';

const signedOut = (googleConfigured = false) => ({
  loading: false,
  billingLoading: false,
  authenticated: false,
  googleConfigured,
  user: null,
  billing: { active: false },
});

async function fetchSession(path) {
  const response = await fetch(path, { cache: 'no-store', credentials: 'same-origin', headers: { Accept: 'application/json' } });
  if (!response.ok) throw new Error(`session ${response.status}`);
  const body = await response.json();
  if (!body || typeof body !== 'object') throw new Error('session body');
  return body;
}

function fromAnswer(body, overrides) {
  return {
    authenticated: body.authenticated === true,
    googleConfigured: body.googleConfigured === true,
    user: body.user && typeof body.user === 'object' ? body.user : null,
    billing: body.billing && typeof body.billing === 'object' ? body.billing : { active: false },
    ...overrides,
  };
}

function afterSessionChange() {
  renderAuth();
  renderHistory();
  if (refs.shell?.dataset.panel === 'account') renderToolPanel('account');
}

export async function loadAuthSession() {
  state.session = { ...state.session, loading: true, billingLoading: true };
  renderAuth();
  try {
    const body = await fetchSession('/api/auth/session?scope=identity');
    state.session = fromAnswer(body, { loading: false, billingLoading: body.authenticated === true });
  } catch {
    state.session = signedOut(false);
  }
  afterSessionChange();
  if (state.session.authenticated) {
    clearTurnstileToken();
    loadBillingSession();
  } else {
    scheduleTurnstileWarmup('session', 800);
  }
}

export async function loadBillingSession() {
  try {
    const body = await fetchSession('/api/auth/session');
    state.session = fromAnswer(body, { loading: false, billingLoading: false });
  } catch {
    state.session = { ...state.session, loading: false, billingLoading: false, billing: { active: false } };
  }
  afterSessionChange();
  if (state.session.authenticated) clearTurnstileToken();
}

// A quoted CSS url() with quotes, backslashes and line breaks escaped as CSS
// escapes, so an address can never end the value early.
const cssUrl = (address) =>
  `url("${String(address).replace(/["\\\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}")`;

function firstLetter(user) {
  const source = String(user.name || '').trim() || String(user.email || '').trim() || 'G';
  return source.charAt(0).toUpperCase();
}

export function renderAuth() {
  renderPlanMeter();
  const { authButton: button, authLabel: label, authDot: dot } = refs;
  if (!button || !label || !dot) return;
  const session = state.session;
  button.disabled = false;
  button.classList.remove('is-authenticated', 'is-unconfigured');
  dot.style.backgroundImage = '';
  dot.textContent = '';
  if (session.loading) {
    button.setAttribute('aria-busy', 'true');
    button.title = 'Checking sign-in status';
    label.textContent = 'Checking';
    return;
  }
  button.removeAttribute('aria-busy');
  if (session.authenticated && session.user) {
    const user = session.user;
    button.classList.add('is-authenticated');
    button.title = user.email || 'Signed in with Google';
    label.textContent = user.name || user.email || 'Signed in';
    if (user.picture) dot.style.backgroundImage = cssUrl(user.picture);
    else dot.textContent = firstLetter(user);
  } else if (!session.googleConfigured) {
    button.classList.add('is-unconfigured');
    button.title = 'Google OAuth setup is required. Click for setup details.';
    label.textContent = 'Login';
    dot.textContent = 'G';
  } else {
    button.title = 'Sign in with Google';
    label.textContent = 'Login';
    dot.textContent = 'G';
  }
}

function planSlug(billing) {
  if (billing.planId) return String(billing.planId);
  return String(billing.planName || 'Active plan').toLowerCase().replace(/[^a-z0-9-]+/g, '-');
}

export function renderPlanMeter() {
  const { planMeter: meter, planMeterKicker: kicker, planMeterName: name, planMeterUsage: usage, planMeterFill: fill } = refs;
  if (!meter || !kicker || !name || !usage || !fill) return;
  const session = state.session;
  meter.classList.remove('is-active-plan', 'is-empty-plan', 'is-setup-required');
  kicker.textContent = 'Plan access';
  meter.dataset.plan = 'none';
  let title;
  let label;
  let level = '48%';
  usage.textContent = 'Open My corvix';
  if (session.loading || session.billingLoading) {
    name.textContent = 'Checking plan';
    title = label = 'Checking plan access.';
  } else if (session.billing && session.billing.active) {
    const planName = session.billing.planName || 'Active plan';
    meter.classList.add('is-active-plan');
    meter.dataset.plan = planSlug(session.billing);
    name.textContent = planName;
    title = label = `${planName} plan is active. Open My corvix.`;
    level = '100%';
    fill.textContent = '';
  } else if (session.authenticated) {
    meter.classList.add('is-empty-plan');
    name.textContent = 'Upgrade plan';
    title = 'Upgrade plan in My corvix to unlock protected model calls.';
    label = 'Upgrade plan. Open My corvix.';
  } else if (!session.googleConfigured) {
    meter.classList.add('is-setup-required');
    name.textContent = 'Upgrade plan';
    title = 'Open My corvix to finish setup and choose a plan.';
    label = 'Upgrade plan. Open My corvix.';
  } else {
    name.textContent = 'Upgrade plan';
    title = 'Sign in from My corvix and choose a plan.';
    label = 'Upgrade plan. Open My corvix.';
  }
  meter.title = title;
  meter.setAttribute('aria-label', label);
  meter.style.setProperty('--meter-fill', level);
  syncFloatingControlsToViewport();
}

export async function handleGoogleLogin() {
  const session = state.session;
  if (session.loading) return void toast('Checking sign-in status...');
  if (session.authenticated) return void setPanel('account');
  if (!session.googleConfigured) {
    setPanel('account');
    return void toast('Google OAuth setup is required before sign-in can start.');
  }
  const path = googleLoginPath(globalThis.location.pathname + globalThis.location.search);
  if (desktopSurface && (await openExternalForDesktop(path))) {
    toast('Continue Google sign-in in your browser. corvix will reopen after login.');
    return;
  }
  globalThis.location.assign(path);
}

export async function handleSignOut() {
  try {
    await fetch('/api/auth/logout', { method: 'POST', cache: 'no-store', credentials: 'same-origin' });
  } catch {
    toast('Sign-out failed.');
    return;
  }
  state.session = signedOut(state.session.googleConfigured);
  renderAuth();
  renderHistory();
  setPanel('chat');
  scheduleTurnstileWarmup('sign_out', 800);
  toast('Signed out.');
}
