// The pricing page: the billing toggle, the plan cards, a checkout started in
// place, the provider's payment page in a modal frame (or, on the desktop
// surface, in the user's browser), and the confirmation of an embedded
// payment before the page returns to the workspace.

import {
  bindDesktopSignIn,
  desktopSignInPath,
  detectDesktopSurface,
  markDesktopSurface,
  openOutside,
  withDesktopSurface,
} from '../../../common/surface.mjs';
import { requestCheckout } from '../shared/checkout.mjs';
import { AWAITS_SIGN_IN_QUERY, AWAITS_SIGN_IN_TEXT, awaitsSignIn, isSuccess, readJsonObject, reportToTracker, statusOf } from '../shared/page.mjs';
import { CONFIRM_SCHEDULES, isConfirmed, pollPaymentStatus } from '../shared/payment-status.mjs';
import { addTestCard, renderPlans } from './cards.mjs';
import { createCheckoutModal } from './modal.mjs';

export const TEXTS = {
  opening: 'Opening checkout...',
  openingPayment: 'Opening payment page...',
  frameOpen: 'Payment frame is open.',
  openedOutside: 'Opening payment in your browser. corvix will reopen after payment.',
  signIn: 'This plan needs account sign-in first. Redirecting to Google login...',
  failed: 'Checkout could not start.',
  tryAgain: ' Please try again.',
  claimed: 'Payment linked to your account. Workspace access is ready.',
  claimPending:
    'Payment binding is waiting for checkout confirmation. Keep this browser open and refresh after Polar finishes.',
  preparingFrame: 'Preparing your payment frame...',
  loadingFrame: 'Loading your secure payment frame...',
  confirming: 'Payment received. Confirming access...',
  confirmed: 'Payment confirmed. Opening Workspace...',
  syncing: 'Payment received. Opening Workspace while access finishes syncing...',
  awaitingSignIn: AWAITS_SIGN_IN_TEXT,
};

export const CONFIRMED_RETURN_MS = 350;
export const PENDING_RETURN_MS = 700;
/** Long enough to read that the plan waits for sign-in before the workspace opens. */
export const AWAITING_SIGN_IN_RETURN_MS = 1400;

/** The status endpoint of an embedded payment's provider. */
export function statusEndpoint(provider) {
  return provider === 'creem' ? '/api/creem/status' : '/api/polar/status';
}

/** The provider named by a checkout answer; "polar" unless it says "creem". */
export function providerOf(answer) {
  const named = answer.paymentProvider ?? answer.provider;
  return typeof named === 'string' && named.toLowerCase() === 'creem' ? 'creem' : 'polar';
}

/**
 * The workspace address the page returns to after an embedded payment; a
 * payment made before sign-in opens My corvix, which asks for the sign-in.
 */
export function workspaceReturnPath(desktop, pending, awaitingSignIn = false) {
  const query = new URLSearchParams();
  if (desktop) query.set('surface', 'desktop');
  if (pending) query.set('payment', 'pending');
  else if (awaitingSignIn) for (const [key, value] of Object.entries(AWAITS_SIGN_IN_QUERY)) query.set(key, value);
  const text = query.toString();
  return text ? `/?${text}` : '/';
}

/**
 * Whether a provider window message reports the active checkout as completed.
 * @param {{ origin: string, source: unknown, data: any }} message
 * @param {{ checkoutId: string, messageOrigin: string, frameWindow: unknown }} active
 */
export function isCompletionMessage(message, active) {
  if (!active.checkoutId || !active.messageOrigin) return false;
  if (message.origin !== active.messageOrigin || message.source !== active.frameWindow) return false;
  const data = message.data;
  if (!data || typeof data !== 'object') return false;
  return (
    data.source === 'creem-embed' &&
    data.version === 1 &&
    data.type === 'completed' &&
    String(data.checkoutId) === active.checkoutId
  );
}

/**
 * Whether the frame's address is the site's return page for the active checkout.
 * @param {string} frameHref the frame's current address
 * @param {string} siteOrigin
 * @param {string} checkoutId the active checkout id
 */
export function isReturnAddress(frameHref, siteOrigin, checkoutId) {
  if (!checkoutId) return false;
  let url;
  try {
    url = new URL(frameHref);
  } catch {
    return false;
  }
  if (url.origin !== siteOrigin || url.pathname !== '/success/') return false;
  return (url.searchParams.get('checkout_id') || checkoutId) === checkoutId;
}

/**
 * What the page's steps share: the window, the surface, the plan records, the
 * chosen period and the checkout in the modal.
 * @typedef {{
 *   win: Window & typeof globalThis, doc: Document, origin: string, desktop: boolean,
 *   pricing: { plans: import('./plans.mjs').PlanRecord[], testPlan: ReturnType<typeof import('./plans.mjs').testPlanRecord> },
 *   period: 'annual' | 'monthly', checkoutInFlight: boolean,
 *   active: { checkoutId: string, provider: string, returnStarted: boolean, messageOrigin: string, planId: string },
 *   modal: ReturnType<typeof createCheckoutModal>,
 * }} PricingPage
 */

/**
 * @param {Window & typeof globalThis} win
 * @param {PricingPage['pricing']} pricing
 */
export function startPricing(win, pricing) {
  const doc = win.document;
  const desktop = detectDesktopSurface(win);
  if (desktop) markDesktopSurface(doc);
  /** @type {PricingPage} */
  const page = {
    win,
    doc,
    origin: win.location.origin,
    desktop,
    pricing,
    period: 'annual',
    checkoutInFlight: false,
    active: { checkoutId: '', provider: 'polar', returnStarted: false, messageOrigin: '', planId: '' },
    modal: createCheckoutModal(doc, { preparing: TEXTS.preparingFrame, loading: TEXTS.loadingFrame }),
  };
  render(page);
  loadSession(page);
  bindControls(page);
  return { render: () => render(page), period: () => page.period };
}

/** The page's own form of a site path: with surface=desktop on that surface. */
function pageAddress(page, path) {
  return withDesktopSurface(path, { desktop: page.desktop, origin: page.origin });
}

function render(page) {
  renderPlans(page.doc, page.pricing.plans, page.period, (path) => pageAddress(page, path));
}

function report(page, eventName, extra = {}) {
  reportToTracker(page.win, {
    eventType: 'pricing',
    eventName,
    elementKey: page.period,
    metadata: { billing: page.period, ...extra },
  });
}

function setStatus(page, text, isError = false) {
  const status = page.doc.getElementById('checkoutStatus');
  if (!status) return;
  status.textContent = text;
  status.classList.toggle('is-error', isError);
}

function planLabel(pricing, planId) {
  if (planId === pricing.testPlan.id) return pricing.testPlan.label;
  const plan = pricing.plans.find((p) => p.id === planId);
  return plan ? plan.label : planId;
}

/** Says where an earlier payment's claim stands, and adds a test account's card. */
async function loadSession(page) {
  try {
    const response = await page.win.fetch('/api/auth/session', { credentials: 'same-origin', cache: 'no-store' });
    if (!isSuccess(response.status)) return;
    const session = await readJsonObject(response);
    const claim = session.paymentClaim && typeof session.paymentClaim === 'object' ? session.paymentClaim : {};
    if (claim.claimed === true) setStatus(page, TEXTS.claimed);
    else if (claim.pending === true) setStatus(page, TEXTS.claimPending);
    if (session.grayTestAccount === true) {
      addTestCard(page.doc, page.pricing.testPlan, session.grayTestCheckoutReady === true, (path) => pageAddress(page, path));
    }
  } catch {
    // Without a session the page stays as it is.
  }
}

function bindControls(page) {
  const { win, doc } = page;
  for (const button of doc.querySelectorAll('button[data-billing]')) {
    button.addEventListener('click', () => {
      page.period = button.getAttribute('data-billing') === 'monthly' ? 'monthly' : 'annual';
      render(page);
      report(page, 'pricing_toggle');
      setStatus(page, '');
    });
  }
  doc.addEventListener('click', (event) => {
    const link = event.target instanceof win.Element ? event.target.closest('a[data-checkout]') : null;
    if (!link) return;
    event.preventDefault();
    startCheckout(page, link);
  });
  page.modal.bind(() => onFrameLoad(page));
  win.addEventListener('message', (event) => onMessage(page, event));
}

// The checkout: the links show that it is opening, the service's answer picks
// what follows, and the links come back as they were.

async function startCheckout(page, link) {
  if (page.checkoutInFlight) return;
  page.checkoutInFlight = true;
  // The toggle stays usable while the request runs; the checkout and its
  // modal keep the period it was started with.
  const billing = page.period;
  const planId = link.getAttribute('data-checkout') || '';
  const restore = markOpening(page, link);
  report(page, 'checkout_intent', { planId });

  const { response, answer } = await requestCheckout(page.win, { planId, billing, desktop: page.desktop });

  try {
    await followCheckoutAnswer(page, { planId, billing }, response, answer);
  } finally {
    restore();
    // A toggle made meanwhile already rewrote the plan links; bring the
    // restored text back in line with the period they now show.
    if (billing !== page.period) render(page);
    page.checkoutInFlight = false;
  }
}

/** Shows the checkout as opening; returns what puts the links back. */
function markOpening(page, link) {
  const linkText = link.textContent;
  const links = page.doc.querySelectorAll('a[data-checkout]');
  for (const each of links) each.classList.add('is-loading');
  link.textContent = TEXTS.opening;
  link.setAttribute('aria-disabled', 'true');
  setStatus(page, TEXTS.openingPayment);
  return () => {
    for (const each of links) each.classList.remove('is-loading');
    link.removeAttribute('aria-disabled');
    link.textContent = linkText;
  };
}

async function followCheckoutAnswer(page, { planId, billing }, response, answer) {
  const code = statusOf(response);
  if (!response) {
    report(page, 'checkout_failed', { planId, status: code });
    setStatus(page, TEXTS.failed + TEXTS.tryAgain, true);
  } else if (isSuccess(response.status) && typeof answer.checkoutUrl === 'string' && answer.checkoutUrl) {
    report(page, 'checkout_created', { planId, status: code });
    if (page.desktop) {
      // The shell's window is no place for the provider's page: it opens in
      // the user's browser, and the provider's return hands control back.
      setStatus(page, TEXTS.openedOutside);
      await openOutside(page.win, answer.checkoutUrl, true);
    } else {
      report(page, 'checkout_modal_opened', { planId, status: code });
      setStatus(page, TEXTS.frameOpen);
      openPaymentFrame(page, planId, billing, answer);
    }
  } else if (response.status === 401 && typeof answer.signInPath === 'string' && answer.signInPath) {
    report(page, 'checkout_failed', { planId, status: code });
    setStatus(page, TEXTS.signIn);
    await goToSignIn(page, answer.signInPath);
  } else {
    report(page, 'checkout_failed', { planId, status: code });
    const reason = typeof answer.error === 'string' && answer.error ? answer.error : TEXTS.failed;
    setStatus(page, reason + TEXTS.tryAgain, true);
  }
}

async function goToSignIn(page, signInPath) {
  const { win, desktop, origin } = page;
  const target = desktop ? await bindDesktopSignIn(win, desktopSignInPath(signInPath, { desktop, origin })) : signInPath;
  if (!(await openOutside(win, target, desktop))) win.location.assign(target);
}

// The embedded payment: the modal shows the provider's page, and its end is
// seen either in a provider message or in the frame coming back to /success/.

function openPaymentFrame(page, planId, billing, answer) {
  const { active, modal } = page;
  modal.open(`${planLabel(page.pricing, planId)} ${billing} checkout`);
  active.checkoutId = answer.checkoutId === undefined || answer.checkoutId === null ? '' : String(answer.checkoutId);
  active.provider = providerOf(answer);
  active.returnStarted = false;
  active.messageOrigin = active.provider === 'creem' ? originOf(answer.checkoutUrl, page.origin) : '';
  active.planId = planId;
  modal.markCheckout(active.checkoutId, active.provider);
  modal.showFrame(answer.checkoutUrl);
}

function onFrameLoad(page) {
  const { active, modal } = page;
  if (!modal.loadedSource()) return;
  modal.markLoaded();
  if (!active.checkoutId || active.returnStarted) return;
  const href = modal.frameAddress();
  if (href === null) return; // Still on the provider's origin.
  if (isReturnAddress(href, page.origin, active.checkoutId)) startConfirmation(page);
}

function onMessage(page, event) {
  if (page.active.returnStarted) return;
  const message = { origin: event.origin, source: event.source, data: event.data };
  if (isCompletionMessage(message, { ...page.active, frameWindow: page.modal.frameWindow })) startConfirmation(page);
}

// The confirmation: the service is asked until the payment is confirmed or the
// schedule runs out, and the page returns to the workspace either way.

function startConfirmation(page) {
  const { active } = page;
  if (active.returnStarted || !active.checkoutId) return;
  active.returnStarted = true;
  page.modal.showWaiting(TEXTS.confirming);
  confirmPayment(page, active.checkoutId, active.provider, active.planId);
}

async function confirmPayment(page, checkoutId, provider, planId) {
  const result = await pollPaymentStatus(page.win, {
    address: statusEndpoint(provider),
    body: { checkoutId },
    schedule: CONFIRM_SCHEDULES.pricing,
    onWaiting: () => page.modal.showOutcome(TEXTS.confirming),
  });
  finishConfirmation(page, planId, result);
}

function finishConfirmation(page, planId, { response, answer }) {
  const { win, modal } = page;
  const returnToWorkspace = (pending, awaitingSignIn = false) =>
    win.location.replace(workspaceReturnPath(page.desktop, pending, awaitingSignIn));
  if (isConfirmed(response, answer)) {
    report(page, 'payment_confirmed_embedded', { planId, status: response.status });
    if (awaitsSignIn(answer)) {
      modal.showOutcome(TEXTS.awaitingSignIn);
      win.setTimeout(() => returnToWorkspace(false, true), AWAITING_SIGN_IN_RETURN_MS);
      return;
    }
    modal.showOutcome(TEXTS.confirmed);
    win.setTimeout(() => returnToWorkspace(false), CONFIRMED_RETURN_MS);
    return;
  }
  report(page, 'payment_confirmation_pending', { planId, status: statusOf(response) });
  modal.showOutcome(TEXTS.syncing);
  win.setTimeout(() => returnToWorkspace(true), PENDING_RETURN_MS);
}

function originOf(address, base) {
  try {
    return new URL(address, base + '/').origin;
  } catch {
    return '';
  }
}
