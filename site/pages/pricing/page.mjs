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
import { keepTabInside } from '../../../common/focus.mjs';
import { requestCheckout } from '../shared/checkout.mjs';
import { AWAITS_SIGN_IN_QUERY, AWAITS_SIGN_IN_TEXT, awaitsSignIn, isSuccess, readJsonObject, reportToTracker, statusOf } from '../shared/page.mjs';
import { checkoutLabel, checkoutPath, formatMoney } from './plans.mjs';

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

export const CONFIRM_RETRIES = 10;
export const CONFIRM_RETRY_MS = 700;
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
 * @param {Window & typeof globalThis} win
 * @param {{ plans: import('./plans.mjs').PlanRecord[], testPlan: ReturnType<typeof import('./plans.mjs').testPlanRecord> }} pricing
 */
export function startPricing(win, pricing) {
  const doc = win.document;
  const origin = win.location.origin;
  const desktop = detectDesktopSurface(win);
  if (desktop) markDesktopSurface(doc);

  const byId = (id) => doc.getElementById(id);
  const status = byId('checkoutStatus');
  const modal = byId('checkoutModal');
  const modalTitle = byId('checkoutModalTitle');
  const modalStatus = byId('checkoutModalStatus');
  const frameWrap = byId('checkoutFrameWrap');
  const placeholder = byId('checkoutPlaceholder');
  const frame = byId('checkoutFrame');
  const grid = doc.querySelector('.plans');

  let period = 'annual';
  let checkoutInFlight = false;
  let testCardAdded = false;
  const active = { checkoutId: '', provider: 'polar', returnStarted: false, messageOrigin: '', planId: '' };

  function report(eventName, extra = {}) {
    reportToTracker(win, {
      eventType: 'pricing',
      eventName,
      elementKey: period,
      metadata: { billing: period, ...extra },
    });
  }

  function setStatus(text, isError = false) {
    if (!status) return;
    status.textContent = text;
    status.classList.toggle('is-error', isError);
  }

  function setModalStatus(text) {
    if (!modalStatus) return;
    modalStatus.textContent = text;
    modalStatus.hidden = !text;
    modalStatus.classList.remove('is-error');
  }

  function render() {
    for (const button of doc.querySelectorAll('button[data-billing]')) {
      const on = button.getAttribute('data-billing') === period;
      button.classList.toggle('is-active', on);
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
    for (const plan of pricing.plans) {
      const figures = plan[period];
      const price = doc.querySelector(`[data-price="${plan.id}"]`);
      if (price) {
        const unit = doc.createElement('small');
        unit.textContent = '/month';
        price.replaceChildren(`${formatMoney(figures.price)} `, unit);
      }
      const was = doc.querySelector(`[data-was="${plan.id}"]`);
      if (was) was.textContent = figures.comparison;
      const due = doc.querySelector(`[data-due="${plan.id}"]`);
      if (due) due.textContent = `${formatMoney(figures.due)} ${figures.dueText}`;
      const link = doc.querySelector(`a[data-checkout="${plan.id}"]`);
      if (link) {
        link.setAttribute('href', withDesktopSurface(checkoutPath(plan.id, period), { desktop, origin }));
        link.textContent = checkoutLabel(plan.label, period);
      }
    }
  }

  function planLabel(planId) {
    if (planId === pricing.testPlan.id) return pricing.testPlan.label;
    const plan = pricing.plans.find((p) => p.id === planId);
    return plan ? plan.label : planId;
  }

  function addTestCard(ready) {
    if (testCardAdded || !grid || byId('grayTestPlan')) return;
    testCardAdded = true;
    const test = pricing.testPlan;
    const card = doc.createElement('article');
    card.className = 'card gray-test';
    card.id = 'grayTestPlan';
    const add = (parent, tag, className, text) => {
      const el = doc.createElement(tag);
      if (className) el.className = className;
      if (text !== undefined) el.textContent = text;
      parent.append(el);
      return el;
    };
    add(card, 'h2', '', test.label);
    add(card, 'p', 'kicker', test.kicker);
    const priceBlock = add(card, 'div', 'price-block');
    const price = add(priceBlock, 'div', 'price', `${test.price} `);
    add(price, 'small', '', test.priceUnit);
    add(priceBlock, 'p', 'was', test.comparison);
    add(card, 'p', 'due', test.due);
    const list = add(card, 'ul', 'benefits');
    for (const benefit of test.benefits) add(list, 'li', '', benefit);
    if (ready) {
      const link = add(card, 'a', 'button test-plan', test.readyText);
      link.setAttribute('data-checkout', test.id);
      link.setAttribute('href', withDesktopSurface(checkoutPath(test.id, 'annual'), { desktop, origin }));
    } else {
      const span = add(card, 'span', 'button is-unavailable', test.unavailableText);
      span.setAttribute('aria-disabled', 'true');
    }
    grid.prepend(card);
    grid.classList.add('has-test-plan');
  }

  async function loadSession() {
    try {
      const response = await win.fetch('/api/auth/session', { credentials: 'same-origin', cache: 'no-store' });
      if (!isSuccess(response.status)) return;
      const session = await readJsonObject(response);
      const claim = session.paymentClaim && typeof session.paymentClaim === 'object' ? session.paymentClaim : {};
      if (claim.claimed === true) setStatus(TEXTS.claimed);
      else if (claim.pending === true) setStatus(TEXTS.claimPending);
      if (session.grayTestAccount === true) addTestCard(session.grayTestCheckoutReady === true);
    } catch {
      // Without a session the page stays as it is.
    }
  }

  function openModal(planId, billing) {
    if (modalTitle) modalTitle.textContent = `${planLabel(planId)} ${billing} checkout`;
    setModalStatus('');
    frame.hidden = true;
    if (frame.getAttribute('src') !== 'about:blank') frame.setAttribute('src', 'about:blank');
    frameWrap.classList.add('is-waiting');
    frameWrap.classList.remove('is-loaded');
    frameWrap.setAttribute('data-frame-loaded', 'false');
    active.checkoutId = '';
    active.provider = 'polar';
    active.returnStarted = false;
    active.messageOrigin = '';
    active.planId = planId;
    modal.removeAttribute('data-checkout-id');
    modal.removeAttribute('data-payment-provider');
    placeholder.textContent = TEXTS.preparingFrame;
    if (!modal.open) {
      if (typeof modal.showModal === 'function') modal.showModal();
      else modal.setAttribute('open', '');
    }
    doc.body.classList.add('checkout-modal-open');
  }

  function showFrame(url) {
    setModalStatus('');
    placeholder.textContent = TEXTS.loadingFrame;
    frameWrap.classList.add('is-waiting');
    frameWrap.classList.remove('is-loaded');
    frameWrap.setAttribute('data-frame-loaded', 'false');
    frame.hidden = false;
    frame.setAttribute('src', url);
  }

  function blankFrame() {
    if (frame.getAttribute('src') !== 'about:blank') frame.setAttribute('src', 'about:blank');
  }

  function closeModal() {
    if (modal.open) {
      if (typeof modal.close === 'function') modal.close();
      else modal.removeAttribute('open');
    }
    blankFrame();
    doc.body.classList.remove('checkout-modal-open');
  }

  function returnToWorkspace(pending, awaitingSignIn = false) {
    win.location.replace(workspaceReturnPath(desktop, pending, awaitingSignIn));
  }

  // The confirmation's outcome is the modal's one line: the frame area's
  // "Confirming access" placeholder makes way for it.
  function showOutcome(text) {
    setModalStatus(text);
    placeholder.textContent = '';
  }

  async function confirmLoop(checkoutId, provider, planId, attempt) {
    let response = null;
    let answer = {};
    try {
      response = await win.fetch(statusEndpoint(provider), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        credentials: 'same-origin',
        cache: 'no-store',
        body: JSON.stringify({ checkoutId }),
      });
      answer = await readJsonObject(response);
    } catch {
      response = null;
    }
    if (response && isSuccess(response.status) && answer.status === 'COMPLETED') {
      report('payment_confirmed_embedded', { planId, status: response.status });
      if (awaitsSignIn(answer)) {
        showOutcome(TEXTS.awaitingSignIn);
        win.setTimeout(() => returnToWorkspace(false, true), AWAITING_SIGN_IN_RETURN_MS);
        return;
      }
      showOutcome(TEXTS.confirmed);
      win.setTimeout(() => returnToWorkspace(false), CONFIRMED_RETURN_MS);
      return;
    }
    if (response && response.status === 202 && attempt < CONFIRM_RETRIES) {
      showOutcome(TEXTS.confirming);
      win.setTimeout(() => confirmLoop(checkoutId, provider, planId, attempt + 1), CONFIRM_RETRY_MS);
      return;
    }
    report('payment_confirmation_pending', { planId, status: statusOf(response) });
    showOutcome(TEXTS.syncing);
    win.setTimeout(() => returnToWorkspace(true), PENDING_RETURN_MS);
  }

  function startConfirmation() {
    if (active.returnStarted || !active.checkoutId) return;
    active.returnStarted = true;
    frameWrap.classList.add('is-waiting');
    placeholder.textContent = TEXTS.confirming;
    confirmLoop(active.checkoutId, active.provider, active.planId, 0);
  }

  function onFrameLoad() {
    const src = frame.getAttribute('src');
    if (!src || src === 'about:blank') return;
    frameWrap.setAttribute('data-frame-loaded', 'true');
    frameWrap.classList.remove('is-waiting');
    frameWrap.classList.add('is-loaded');
    setModalStatus('');
    if (!active.checkoutId || active.returnStarted) return;
    let href;
    try {
      href = frame.contentWindow.location.href;
    } catch {
      return; // Still on the provider's origin.
    }
    if (isReturnAddress(href, origin, active.checkoutId)) startConfirmation();
  }

  function onMessage(event) {
    if (active.returnStarted) return;
    const message = { origin: event.origin, source: event.source, data: event.data };
    if (isCompletionMessage(message, { ...active, frameWindow: frame.contentWindow })) startConfirmation();
  }

  async function startCheckout(link) {
    if (checkoutInFlight) return;
    checkoutInFlight = true;
    // The toggle stays usable while the request runs; the checkout and its
    // modal keep the period it was started with.
    const billing = period;
    const planId = link.getAttribute('data-checkout') || '';
    const linkText = link.textContent;
    const links = doc.querySelectorAll('a[data-checkout]');
    for (const each of links) each.classList.add('is-loading');
    link.textContent = TEXTS.opening;
    link.setAttribute('aria-disabled', 'true');
    setStatus(TEXTS.openingPayment);
    report('checkout_intent', { planId });

    const { response, answer } = await requestCheckout(win, { planId, billing, desktop });

    try {
      const code = statusOf(response);
      if (!response) {
        report('checkout_failed', { planId, status: code });
        setStatus(TEXTS.failed + TEXTS.tryAgain, true);
      } else if (isSuccess(response.status) && typeof answer.checkoutUrl === 'string' && answer.checkoutUrl) {
        report('checkout_created', { planId, status: code });
        if (desktop) {
          // The shell's window is no place for the provider's page: it opens in
          // the user's browser, and the provider's return hands control back.
          setStatus(TEXTS.openedOutside);
          await openOutside(win, answer.checkoutUrl, true);
        } else {
          report('checkout_modal_opened', { planId, status: code });
          setStatus(TEXTS.frameOpen);
          openModal(planId, billing);
          active.checkoutId = answer.checkoutId === undefined || answer.checkoutId === null ? '' : String(answer.checkoutId);
          active.provider = providerOf(answer);
          active.messageOrigin = active.provider === 'creem' ? originOf(answer.checkoutUrl, origin) : '';
          if (active.checkoutId) modal.setAttribute('data-checkout-id', active.checkoutId);
          modal.setAttribute('data-payment-provider', active.provider);
          showFrame(answer.checkoutUrl);
        }
      } else if (response.status === 401 && typeof answer.signInPath === 'string' && answer.signInPath) {
        report('checkout_failed', { planId, status: code });
        setStatus(TEXTS.signIn);
        const target = desktop
          ? await bindDesktopSignIn(win, desktopSignInPath(answer.signInPath, { desktop, origin }))
          : answer.signInPath;
        if (!(await openOutside(win, target, desktop))) win.location.assign(target);
      } else {
        report('checkout_failed', { planId, status: code });
        const reason = typeof answer.error === 'string' && answer.error ? answer.error : TEXTS.failed;
        setStatus(reason + TEXTS.tryAgain, true);
      }
    } finally {
      for (const each of links) each.classList.remove('is-loading');
      link.removeAttribute('aria-disabled');
      link.textContent = linkText;
      // A toggle made meanwhile already rewrote the plan links; bring the
      // restored text back in line with the period they now show.
      if (billing !== period) render();
      checkoutInFlight = false;
    }
  }

  render();
  loadSession();

  for (const button of doc.querySelectorAll('button[data-billing]')) {
    button.addEventListener('click', () => {
      period = button.getAttribute('data-billing') === 'monthly' ? 'monthly' : 'annual';
      render();
      report('pricing_toggle');
      setStatus('');
    });
  }
  doc.addEventListener('click', (event) => {
    const link = event.target instanceof win.Element ? event.target.closest('a[data-checkout]') : null;
    if (!link) return;
    event.preventDefault();
    startCheckout(link);
  });
  for (const control of doc.querySelectorAll('[data-checkout-close]')) {
    control.addEventListener('click', (event) => {
      event.preventDefault();
      closeModal();
    });
  }
  modal.addEventListener('close', () => {
    blankFrame();
    doc.body.classList.remove('checkout-modal-open');
  });
  modal.addEventListener('click', (event) => {
    if (event.target === modal) closeModal();
  });
  // Tab stays in the open checkout instead of leaving for the browser's own controls.
  modal.addEventListener('keydown', (event) => keepTabInside(event, modal));
  frame.addEventListener('load', onFrameLoad);
  win.addEventListener('message', onMessage);

  return { render, period: () => period };
}

function originOf(address, base) {
  try {
    return new URL(address, base + '/').origin;
  } catch {
    return '';
  }
}
