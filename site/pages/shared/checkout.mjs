// The checkout request that both the pricing page and the checkout start page
// send, so the two always ask the service the same way.
import { readJsonObject } from './page.mjs';

/**
 * Asks the service to start a checkout for a plan and billing period; on the
 * desktop surface the request names that surface.
 * @param {Window & typeof globalThis} win
 * @param {{ planId: string, billing: string, desktop: boolean }} request
 * @returns {Promise<{ response: Response | null, answer: Record<string, unknown> }>}
 *          response is null when no answer came
 */
export async function requestCheckout(win, { planId, billing, desktop }) {
  const body = { planId, billing };
  if (desktop) body.surface = 'desktop';
  try {
    const response = await win.fetch('/api/checkout', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      credentials: 'same-origin',
      body: JSON.stringify(body),
    });
    return { response, answer: await readJsonObject(response) };
  } catch {
    return { response: null, answer: {} };
  }
}
