// Who is signed in and which plan the account holds, as the service's
// session answers say; the sign-in button and the plan meter show it.
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { toast } from '../lib/toast.js';
import { bindDesktopSignIn, desktopSurface, googleLoginPath, openExternalForDesktop } from './surface.js';
import { clearTurnstileToken, scheduleTurnstileWarmup } from './turnstile.js';
import { renderHistory } from './history.js';
import { setPanel, renderToolPanel } from './panels.js';
import { syncFloatingControlsToViewport } from './floating.js';
import { authButtonView, planMeterView, cssUrl } from '../state/account.js';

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

/** Draws the plan meter, then the sign-in button. */
export function renderAuth() {
  renderPlanMeter();
  const { authButton: button, authLabel: label, authDot: dot } = refs;
  if (!button || !label || !dot) return;
  const view = authButtonView(state.session);
  button.disabled = false;
  button.classList.remove('is-authenticated', 'is-unconfigured');
  dot.style.backgroundImage = '';
  dot.textContent = '';
  if (view.busy) button.setAttribute('aria-busy', 'true');
  else button.removeAttribute('aria-busy');
  if (view.className) button.classList.add(view.className);
  button.title = view.title;
  label.textContent = view.label;
  if (view.picture) dot.style.backgroundImage = cssUrl(view.picture);
  dot.textContent = view.dotText;
}

export function renderPlanMeter() {
  const { planMeter: meter, planMeterKicker: kicker, planMeterName: name, planMeterUsage: usage, planMeterFill: fill } = refs;
  if (!meter || !kicker || !name || !usage || !fill) return;
  const view = planMeterView(state.session);
  meter.classList.remove('is-active-plan', 'is-empty-plan', 'is-setup-required');
  kicker.textContent = 'Plan access';
  if (view.className) meter.classList.add(view.className);
  meter.dataset.plan = view.plan;
  name.textContent = view.name;
  usage.textContent = 'Open My corvix';
  meter.title = view.title;
  meter.setAttribute('aria-label', view.label);
  meter.style.setProperty('--meter-fill', view.fill);
  if (view.active) fill.textContent = '';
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
  if (desktopSurface && (await openExternalForDesktop(await bindDesktopSignIn(path)))) {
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
