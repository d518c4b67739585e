// Asking the service whether a payment is confirmed. While the provider has not
// told the service yet, the service answers 202 and the page asks again after
// a pause, a fixed number of times; every other answer is final. The pages
// differ only in their schedule, so the schedules are data here.
import { isSuccess, readJsonObject } from './page.mjs';

export const CONFIRM_SCHEDULES = Object.freeze({
  // The pricing page's modal, right after an embedded payment: short pauses,
  // since the buyer watches the modal and the provider usually reports fast.
  pricing: Object.freeze({ retries: 10, retryMs: 700 }),
  // The payment return page, after the provider's own redirect: fewer, longer
  // pauses, and a link to the workspace stays offered throughout.
  success: Object.freeze({ retries: 5, retryMs: 900 }),
});

/** Whether a status answer confirms the payment. */
export function isConfirmed(response, answer) {
  return Boolean(response) && isSuccess(response.status) && answer.status === 'COMPLETED';
}

async function askOnce(win, address, body) {
  const init = {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    credentials: 'same-origin',
    cache: 'no-store',
  };
  if (body !== undefined) init.body = JSON.stringify(body);
  try {
    const response = await win.fetch(address, init);
    return { response, answer: await readJsonObject(response) };
  } catch {
    return { response: null, answer: {} };
  }
}

/**
 * Posts to the status address until the answer is final: a confirmation, any
 * answer but 202, no answer at all, or a 202 with no retry left. `onWaiting`
 * runs before each pause.
 * @param {Window & typeof globalThis} win
 * @param {{ address: string, body?: unknown, schedule: { retries: number, retryMs: number }, onWaiting: () => void }} poll
 * @returns {Promise<{ response: Response | null, answer: Record<string, unknown> }>}
 */
export async function pollPaymentStatus(win, { address, body, schedule, onWaiting }) {
  for (let attempt = 0; ; attempt += 1) {
    const { response, answer } = await askOnce(win, address, body);
    const final = !response || response.status !== 202 || isConfirmed(response, answer) || attempt >= schedule.retries;
    if (final) return { response, answer };
    onWaiting();
    await new Promise((resolve) => win.setTimeout(resolve, schedule.retryMs));
  }
}
