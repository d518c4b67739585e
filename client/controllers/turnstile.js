// Human-verification tokens for anonymous chat requests. An invisible widget
// answers one challenge at a time; one token is kept ready in advance (the
// warm-up) so sending is not delayed, and each token is sent at most once.
import { state } from '../state/state.js';
import { appendScript, hiddenTurnstileContainer } from '../views/turnstile.js';
import { diagnostics } from './diagnostics.js';

export const TOKEN_FRESH_MS = 240000;
export const CHALLENGE_TIMEOUT_MS = 30000;
export const WARMUP_DELAY_MS = 800;
export const TURNSTILE_SCRIPT = 'https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit';

/** A verification error; flagged ones show as "Browser check needed". */
export function turnstileError(message, flagged = true) {
  const error = new Error(message);
  if (flagged) error.turnstileRequired = true;
  return error;
}

export function turnstileEnabledForAnonymous() {
  const config = state.runtime && state.runtime.turnstile;
  return !state.session.authenticated && !!config && config.enabled === true && typeof config.siteKey === 'string' && config.siteKey !== '';
}

/** The cached token while fresh; a stale one is dropped. */
export function freshTurnstileToken(now = Date.now()) {
  const cache = state.turnstile;
  if (!cache.token) return '';
  if (now - cache.tokenIssuedAt < TOKEN_FRESH_MS) return cache.token;
  clearTurnstileToken();
  return '';
}

export function clearTurnstileToken() {
  state.turnstile.token = '';
  state.turnstile.tokenIssuedAt = 0;
}

/** Takes the fresh token for use: it leaves the cache. */
export function consumeFreshTurnstileToken() {
  const token = freshTurnstileToken();
  if (token) clearTurnstileToken();
  return token;
}

export function canWarmTurnstile() {
  return turnstileEnabledForAnonymous() && !state.session.loading && !freshTurnstileToken() && !state.turnstile.tokenPromise;
}

/** Loads the published script once per page; a failed load is not retried. */
export function loadTurnstile() {
  if (globalThis.turnstile) return Promise.resolve(globalThis.turnstile);
  if (state.turnstile.scriptPromise) return state.turnstile.scriptPromise;
  state.turnstile.scriptPromise = new Promise((resolve, reject) => {
    appendScript(
      TURNSTILE_SCRIPT,
      () => {
        if (globalThis.turnstile) resolve(globalThis.turnstile);
        else reject(turnstileError('The browser check did not load.', false));
      },
      () => reject(turnstileError('The browser check could not load.', false)),
    );
  });
  return state.turnstile.scriptPromise;
}

export function removeTurnstileWidget(api) {
  if (state.turnstile.widgetId === null) return;
  if (api && typeof api.remove === 'function') {
    try {
      api.remove(state.turnstile.widgetId);
    } catch {
      /* a widget that is already gone needs no removal */
    }
  }
  state.turnstile.widgetId = null;
}

/** Runs one invisible challenge; settles once, by callback or by the time limit. */
export function renderTurnstileChallenge(api, siteKey) {
  removeTurnstileWidget(api);
  const container = hiddenTurnstileContainer();
  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn(value);
    };
    const timer = setTimeout(() => settle(reject, turnstileError('The browser check timed out. Please try again.')), CHALLENGE_TIMEOUT_MS);
    try {
      state.turnstile.widgetId = api.render(container, {
        sitekey: siteKey,
        size: 'invisible',
        appearance: 'execute',
        execution: 'execute',
        action: 'guest_chat',
        callback: (token) =>
          token ? settle(resolve, String(token)) : settle(reject, turnstileError('The browser check did not return a token.')),
        'error-callback': () => settle(reject, turnstileError('The browser check could not be completed.')),
        'expired-callback': () => settle(reject, turnstileError('The browser check expired. Please try again.')),
      });
    } catch {
      settle(reject, turnstileError('The browser check could not start. Please try again.'));
      return;
    }
    try {
      api.execute(state.turnstile.widgetId);
    } catch {
      settle(reject, turnstileError('The browser check could not start. Please try again.'));
    }
  });
}

/** Shared by the send path and the warm-ups: at most one challenge runs at a time. */
export function prepareTurnstileToken(reason) {
  if (!turnstileEnabledForAnonymous()) return Promise.resolve('');
  const fresh = freshTurnstileToken();
  if (fresh) return Promise.resolve(fresh);
  if (state.turnstile.tokenPromise) return state.turnstile.tokenPromise;
  const diag = diagnostics();
  diag.turnstileWarmupReason = reason;
  const siteKey = state.runtime.turnstile.siteKey;
  const run = (async () => {
    try {
      const api = await loadTurnstile();
      const token = await renderTurnstileChallenge(api, siteKey);
      if (turnstileEnabledForAnonymous()) {
        state.turnstile.token = token;
        state.turnstile.tokenIssuedAt = Date.now();
      }
      const now = diagnostics();
      now.turnstileWarmed = true;
      now.turnstileWarmupError = '';
      return token;
    } catch (error) {
      clearTurnstileToken();
      throw error;
    } finally {
      state.turnstile.tokenPromise = null;
    }
  })();
  state.turnstile.tokenPromise = run;
  return run;
}

/** The token to send with a chat request: empty when verification does not apply. */
export async function anonymousTurnstileToken() {
  if (!turnstileEnabledForAnonymous()) return '';
  const cached = consumeFreshTurnstileToken();
  if (cached) return cached;
  const prepared = await prepareTurnstileToken('send');
  return consumeFreshTurnstileToken() || prepared;
}

export async function warmTurnstileToken(reason) {
  if (!canWarmTurnstile()) return;
  try {
    await prepareTurnstileToken(reason);
  } catch (error) {
    diagnostics().turnstileWarmupError = (error && error.message) || 'Browser check warmup failed.';
  }
}

/** Asks for a warm-up after `delay` ms; requests while one is pending are dropped. */
export function scheduleTurnstileWarmup(reason = 'idle', delay = WARMUP_DELAY_MS) {
  if (!canWarmTurnstile() || state.turnstile.warmupTimer) return;
  state.turnstile.warmupTimer = setTimeout(() => {
    state.turnstile.warmupTimer = 0;
    warmTurnstileToken(reason);
  }, Math.max(0, Number(delay) || 0));
}
