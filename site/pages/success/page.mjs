// The payment return page: confirms the payment with the service through the
// provider's confirm endpoint, says where things stand, and returns the buyer
// to the workspace: on the web to "/" (the whole pricing page when shown in
// its checkout frame), on the desktop surface through the billing deep link,
// which the operating system hands to the desktop shell.

import { detectDesktopSurface, markDesktopSurface } from '../../../common/surface.mjs';
import { AWAITS_SIGN_IN_QUERY, AWAITS_SIGN_IN_TEXT, awaitsSignIn, reportToTracker, statusOf } from '../shared/page.mjs';
import { CONFIRM_SCHEDULES, isConfirmed, pollPaymentStatus } from '../shared/payment-status.mjs';

export const TEXTS = {
  confirming: 'Finishing payment confirmation…',
  noCheckout: 'Payment received. Opening your Workspace…',
  confirmed: 'Payment confirmed. Opening your Workspace…',
  unattached: AWAITS_SIGN_IN_TEXT,
  unattachedLink: 'Open Workspace to sign in and bind',
  pending: 'Payment confirmation is still pending.',
  openNow: ' You can open Workspace now.',
  failed: 'Payment confirmation could not be completed automatically. You can open Workspace now.',
};

export const QUICK_RETURN_MS = 450;
export const UNATTACHED_RETURN_MS = 1400;

/**
 * What the page reads from its query.
 * @param {string} search
 */
export function readReturnQuery(search) {
  const query = new URLSearchParams(search);
  return {
    checkoutId: query.get('checkout_id') || '',
    orderId: query.get('order_id') || query.get('orderId') || '',
    creem: query.has('signature'),
  };
}

/**
 * The billing deep link: checkout_id and then order_id, each only when known.
 * @param {string} scheme the product's deep-link scheme
 */
export function billingDeepLink(scheme, checkoutId, orderId) {
  const query = new URLSearchParams();
  if (checkoutId) query.set('checkout_id', checkoutId);
  if (orderId) query.set('order_id', orderId);
  const text = query.toString();
  return `${scheme}://billing/success${text ? `?${text}` : ''}`;
}

/**
 * The absolute workspace address of the web return; a payment that waits for
 * sign-in opens My corvix, which says so.
 */
export function workspaceAddress(origin, desktop, awaitingSignIn = false) {
  const query = new URLSearchParams();
  if (desktop) query.set('surface', 'desktop');
  if (awaitingSignIn) for (const [key, value] of Object.entries(AWAITS_SIGN_IN_QUERY)) query.set(key, value);
  const text = query.toString();
  return `${origin}/${text ? `?${text}` : ''}`;
}

/** The confirm endpoint, with the page's whole query string forwarded as it is. */
export function confirmAddress(search, creem) {
  return `${creem ? '/api/creem/confirm' : '/api/polar/confirm'}${search}`;
}

/**
 * @param {Window & typeof globalThis} win
 * @param {string} scheme the deep-link scheme
 */
export function startSuccessPage(win, scheme) {
  const doc = win.document;
  const search = win.location.search;
  const { checkoutId, orderId, creem } = readReturnQuery(search);
  const desktop = detectDesktopSurface(win);
  if (desktop) markDesktopSurface(doc);
  let workspace = workspaceAddress(win.location.origin, desktop);
  const deepLink = billingDeepLink(scheme, checkoutId, orderId);

  const message = doc.getElementById('message');
  const link = doc.getElementById('workspaceLink');
  const setMessage = (text) => {
    if (message) message.textContent = text;
  };
  const report = (eventName, extra = {}) =>
    reportToTracker(win, {
      eventType: 'payment',
      eventName,
      metadata: { hasOrderId: orderId !== '', hasCheckoutId: checkoutId !== '', ...extra },
    });

  let returned = false;
  function returnToWorkspace() {
    if (returned) return;
    returned = true;
    if (desktop) {
      win.location.replace(deepLink);
      return;
    }
    if (win.top && win.top !== win) {
      try {
        win.top.location.replace(workspace);
        return;
      } catch {
        // The top window belongs to another origin: leave through this frame.
      }
    }
    win.location.replace(workspace);
  }
  const returnAfter = (ms) => win.setTimeout(returnToWorkspace, ms);

  if (link) {
    link.setAttribute('href', desktop ? deepLink : workspace);
    link.addEventListener('click', (event) => {
      if (desktop) {
        event.preventDefault();
        returnToWorkspace();
      } else {
        returned = true;
      }
    });
  }

  async function confirm() {
    const { response, answer } = await pollPaymentStatus(win, {
      address: confirmAddress(search, creem),
      schedule: CONFIRM_SCHEDULES.success,
      onWaiting: () => setMessage(TEXTS.confirming),
    });
    if (!response) {
      report('payment_failed', { status: 'network' });
      setMessage(TEXTS.failed);
      return;
    }
    if (isConfirmed(response, answer)) {
      report('payment_completed', { status: response.status });
      if (awaitsSignIn(answer)) {
        workspace = workspaceAddress(win.location.origin, desktop, true);
        if (link) {
          link.textContent = TEXTS.unattachedLink;
          if (!desktop) link.setAttribute('href', workspace);
        }
        setMessage(TEXTS.unattached);
        returnAfter(UNATTACHED_RETURN_MS);
      } else {
        setMessage(TEXTS.confirmed);
        returnAfter(QUICK_RETURN_MS);
      }
      return;
    }
    report('payment_failed', { status: statusOf(response) });
    const reason = typeof answer.error === 'string' && answer.error ? answer.error : TEXTS.pending;
    setMessage(reason + TEXTS.openNow);
  }

  if (checkoutId) {
    report('payment_returned');
    confirm();
  } else {
    setMessage(TEXTS.noCheckout);
    returnAfter(QUICK_RETURN_MS);
  }
}
