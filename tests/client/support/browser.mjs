// Browser-test helpers for the workspace: Debian's chromium through
// playwright-core, the built site from the build, a page per test with the
// outside world replaced (analytics capture, Turnstile stand-in, the shell's
// marker and bridge), and the user steps the journeys repeat.
import { siteBuild } from '../../support/site-build.mjs';

export { launchBrowser } from '../../support/chromium.mjs';
export { DESKTOP_MARKER, fakeBridge } from '../../support/desktop-shell.mjs';

export const TURNSTILE_URL = 'https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit';

/** The built site folder (CORVIX_SITE_DIR, set by ctest). */
export function siteDir() {
  return siteBuild().siteDir;
}

/** A storage key of the build: the configured prefix and a suffix such as ".chats". */
export function storageKey(suffix) {
  return siteBuild().config.storageKeyPrefix + suffix;
}

/** Stands in for the page's tracker: every reported event lands in window.__events. */
export const CAPTURE_ANALYTICS = `
  window.__events = [];
  window.RuvaAnalytics = { track(event) { window.__events.push(event); } };`;


/**
 * A Turnstile script stand-in: render() keeps the options, execute() answers
 * with the next token of window.__turnstileTokens (or calls the error
 * callback when the list is empty). Challenges are counted.
 */
export const TURNSTILE_STANDIN = `
  (function () {
    let next = 0;
    window.__turnstileChallenges = 0;
    window.__turnstileTokens = window.__turnstileTokens || ['token-1', 'token-2', 'token-3', 'token-4'];
    const widgets = {};
    window.turnstile = {
      render(container, options) { const id = 'w' + (++next); widgets[id] = options; return id; },
      execute(id) {
        window.__turnstileChallenges += 1;
        const options = widgets[id];
        const token = window.__turnstileTokens.shift();
        setTimeout(() => token ? options.callback(token) : options['error-callback'](), 10);
      },
      remove(id) { delete widgets[id]; },
    };
  })();`;

/**
 * A fresh context and page for one test. The tracker script is replaced by
 * an empty one so captured events come only from the client.
 * @param {import('playwright-core').Browser} browser
 */
export async function openPage(browser, { viewport, initScripts = [], turnstile = 'standin', storageState } = {}) {
  const context = await browser.newContext({ viewport: viewport || { width: 1280, height: 860 }, storageState });
  await context.addInitScript(CAPTURE_ANALYTICS);
  for (const script of initScripts) await context.addInitScript(script);
  await context.route('**/assets/analytics.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
  await context.route('https://challenges.cloudflare.com/**', (route) => {
    if (turnstile === 'unreachable') return route.abort('connectionrefused');
    const body = turnstile === 'empty' ? '' : TURNSTILE_STANDIN;
    return route.fulfill({ contentType: 'text/javascript', body });
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  return { context, page, errors };
}

/** Opens the workspace and waits until the client has booted and the runtime answered. */
export async function openWorkspace(page, origin, query = '') {
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => window.__ruva5Diagnostics && window.__ruva5Diagnostics.booted === true);
  await page.waitForFunction(() => !/Checking/.test(document.querySelector('[data-runtime-label]').textContent));
}

/** Types a prompt and sends it with Enter. */
export async function sendPrompt(page, text) {
  await page.fill('#prompt', text);
  await page.press('#prompt', 'Enter');
}

/** Waits until the last reply reaches a final lifecycle status and returns it. */
export async function lastReplyStatus(page, statuses = ['complete', 'stopped', 'failed', 'blocked']) {
  const handle = await page.waitForFunction((wanted) => {
    const replies = document.querySelectorAll('.message.assistant');
    const last = replies[replies.length - 1];
    return last && wanted.includes(last.dataset.lifecycleStatus) ? last.dataset.lifecycleStatus : false;
  }, statuses);
  return handle.jsonValue();
}

/** Collects the body of every chat request the page sends, as the browser sent it. */
export function captureChatRequests(page) {
  const bodies = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === '/api/chat') bodies.push(request.postDataJSON());
  });
  return bodies;
}

/** Events the client reported, by name. */
export async function eventsNamed(page, name) {
  return page.evaluate((wanted) => window.__events.filter((e) => e.eventName === wanted), name);
}

/** The stored value of a storage key suffix, parsed. */
export async function stored(page, suffix) {
  return page.evaluate((s) => {
    const key = Object.keys(localStorage).find((k) => k.endsWith(s));
    if (!key) return null;
    try {
      return JSON.parse(localStorage.getItem(key));
    } catch {
      return localStorage.getItem(key);
    }
  }, suffix);
}
