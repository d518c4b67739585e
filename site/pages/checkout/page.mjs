// The checkout start page: starts the checkout its query names and hands the
// user to the provider's payment page: in the user's browser on the desktop
// surface, in place of this page on the web.

import {
  bindDesktopSignIn,
  desktopSignInPath,
  detectDesktopSurface,
  markDesktopSurface,
  openOutside,
  withDesktopSurface,
} from '../../../common/surface.mjs';
import { requestCheckout } from '../shared/checkout.mjs';
import { isSuccess, reportToTracker, statusOf } from '../shared/page.mjs';

export const TEXTS = {
  redirectDesktop: 'Opening payment in your browser. corvix will reopen after payment.',
  redirectWeb: 'Redirecting to payment. After payment, sign in on this same browser to bind the plan automatically.',
  signIn: 'Redirecting to Google login so the plan can attach to your account...',
  notConfigured: 'Checkout is not configured yet.',
  returnHint: ' Please return to pricing and try again.',
  failed: 'Checkout could not start. Please return to pricing and try again.',
};

/**
 * The plan and period the page's query asks for.
 * @param {string} search
 */
export function checkoutRequestFromQuery(search) {
  const query = new URLSearchParams(search);
  return {
    planId: query.get('planId') || query.get('plan') || 'pro',
    billing: query.get('billing') === 'monthly' ? 'monthly' : 'annual',
  };
}

/** @param {Window & typeof globalThis} win */
export async function startCheckoutPage(win) {
  const doc = win.document;
  const origin = win.location.origin;
  const { planId, billing } = checkoutRequestFromQuery(win.location.search);
  const desktop = detectDesktopSurface(win);
  if (desktop) markDesktopSurface(doc);

  const status = doc.getElementById('status');
  const setStatus = (text) => {
    if (status) status.textContent = text;
  };
  const report = (eventName, extra = {}) =>
    reportToTracker(win, { eventType: 'checkout', eventName, elementKey: planId, metadata: { planId, billing, ...extra } });

  const brand = doc.querySelector('.brand');
  if (brand) brand.setAttribute('href', withDesktopSurface('/', { desktop, origin }));
  const back = doc.getElementById('backToPricing');
  if (back) back.setAttribute('href', withDesktopSurface('/pricing/', { desktop, origin }));
  const summary = doc.getElementById('summary');
  if (summary) summary.textContent = `Plan: ${planId}. Billing: ${billing}.`;
  report('checkout_intent');

  const { response, answer } = await requestCheckout(win, { planId, billing, desktop });
  const code = statusOf(response);

  if (!response) {
    report('checkout_failed', { status: code });
    setStatus(TEXTS.failed);
    return;
  }
  if (isSuccess(response.status) && typeof answer.checkoutUrl === 'string' && answer.checkoutUrl) {
    report('checkout_created', { status: code });
    report('checkout_redirected', { status: code });
    setStatus(desktop ? TEXTS.redirectDesktop : TEXTS.redirectWeb);
    if (desktop) await openOutside(win, answer.checkoutUrl, true);
    else win.location.replace(answer.checkoutUrl);
    return;
  }
  if (response.status === 401 && typeof answer.signInPath === 'string' && answer.signInPath) {
    report('checkout_signin_required', { status: code });
    setStatus(TEXTS.signIn);
    const target = desktop
      ? await bindDesktopSignIn(win, desktopSignInPath(answer.signInPath, { desktop, origin }))
      : answer.signInPath;
    if (desktop) await openOutside(win, target, true);
    else win.location.replace(target);
    return;
  }
  report('checkout_failed', { status: code });
  const reason = typeof answer.error === 'string' && answer.error ? answer.error : TEXTS.notConfigured;
  setStatus(reason + TEXTS.returnHint);
}
