// The two desktop roads, end to end: the real shell under Xvfb on the real
// service over https, Google and the payment provider played by local
// stand-ins, and the user's browser behind the shell's URL opener (headless
// chromium driven by tests/e2e/support/user-browser.mjs, which starts the
// shell again with the deep link, as the operating system does).
//
// Deep links always lead to the build's default origin (https://localhost:8443),
// so this file runs in a private network namespace (tests/shell/netns.sh) where
// the service owns that port; other tests running at the same time never meet
// it. Each road starts a shell of its own for a person of its own: the
// payment road signs its person in through the sign-in road first.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, makeUser, shellEnvironment, launchShell, shellWindows } from '../shell/harness.mjs';
import {
  origin, installUserBrowser, makeCertificate, removeTree, startService, startStandins, startUserBrowser, tempRoot,
  waitFor,
} from './support/rig.mjs';

// What the tests read from the shell's page (through the development build's
// page probe): where it is, what the sign-in button and the plan meter say,
// the pricing page's status line, and where the controls a person clicks are.
const PROBE = String.raw`(() => {
  const q = (s) => document.querySelector(s);
  const text = (s) => (q(s) ? q(s).textContent.trim() : null);
  const rect = (s) => {
    const e = q(s);
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), bottom: Math.round(r.bottom) };
  };
  return {
    path: location.pathname + location.search,
    auth: text('[data-auth-label]'),
    meter: text('[data-plan-meter-name]'),
    plan: q('[data-plan-meter]') ? q('[data-plan-meter]').getAttribute('data-plan') : null,
    status: text('#checkoutStatus') || text('#status'),
    login: rect('[data-auth-button]'),
    meterLink: rect('[data-plan-meter]'),
    tavin: rect('a[data-checkout="tavin"]'),
    height: innerHeight,
  };
})()`;

let root;
let certDir;
let display;
let standins;
let service;
let browser;
// The person of the running test: their shell and the browser their opener reaches.
let opener;
let shell;
let shellEnv;
let people = 0;

before(async () => {
  if (!origin || new URL(origin).hostname !== 'localhost') throw new Error('CORVIX_TEST_ORIGIN must be https on localhost');
  root = await tempRoot('desktop');
  certDir = makeCertificate(root);
  display = await startDisplay();
  standins = await startStandins('creem');
  service = await startService({ root, certDir, port: Number(new URL(origin).port), env: standins.env });
  browser = await startUserBrowser(root, certDir);
});

after(async () => {
  await browser?.stop();
  await service?.close();
  await standins?.stop();
  await display?.stop();
  await removeTree(root);
});

afterEach(async () => {
  await shell?.stop();
  shell = null;
});

/** A new person on this desktop (their own home and opener log) with the shell started for them. */
async function startPerson() {
  people += 1;
  const user = await makeUser(root, `person-${people}`);
  opener = await installUserBrowser(user, browser);
  shellEnv = shellEnvironment(display, user, certDir, { ...opener.env, CORVIX_TEST_PAGE_PROBE: PROBE });
  shell = launchShell(shellEnv);
}

const events = async () => shell.events();
const diagnostics = async () =>
  `shell events: ${JSON.stringify((await events()).slice(-30))}\nshell stderr: ${shell.stderr()}\n` +
  `browser: ${JSON.stringify(opener.entries())}\nservice: ${service.output().slice(-2000)}`;

// The newest page probe value that passes `check`.
async function pageShows(what, check) {
  return waitFor(what, async () => {
    const probes = (await events()).filter((e) => e.event === 'page-probe' && e.value);
    const latest = probes.at(-1)?.value;
    return latest && check(latest) ? latest : null;
  }, { detail: diagnostics });
}

// The shell's top-level windows titled "corvix", without the popups (a
// tooltip of the page carries the program's title too).
async function mainWindows() {
  const ids = [];
  for (const id of await shellWindows(display)) {
    if (/Override Redirect State: no/.test(await display.x('xwininfo', '-id', id))) ids.push(id);
  }
  return ids;
}

// A click of the person at the window, on a point of the page.
async function click(point) {
  const [id] = await mainWindows();
  await display.x('xdotool', 'mousemove', '--window', id, String(point.x), String(point.y), 'click', '1');
}

async function scrollDown() {
  const [id] = await mainWindows();
  await display.x('xdotool', 'mousemove', '--window', id, '640', '300', 'click', '--repeat', '5', '5');
}

const launches = () => opener.entries().filter((e) => 'launched' in e);
const navigations = async () => (await events()).filter((e) => e.event === 'navigate').map((e) => e.address);

/**
 * The sign-in road as a person takes it: Login in the window opens the
 * browser, Google's consent (the stand-in) ends in the deep link, the shell
 * hands it over and the window trades its code. Answers the code.
 */
async function signInThroughBrowser(profile) {
  standins.google.setProfile(profile);
  const signedOut = await pageShows('the workspace, signed out', (v) => v.path === '/?surface=desktop' && v.auth === 'Login' && v.login);
  await click(signedOut.login);

  // The browser got the sign-in start on the desktop surface, returning to
  // the page the person was on.
  const [launched] = await waitFor('the deep link to launch the shell', () => launches().length === 1 && launches(), { detail: diagnostics });
  const opened = new URL(opener.entries().find((e) => e.opened).opened);
  assert.equal(opened.origin, origin);
  assert.equal(opened.pathname, '/api/auth/google');
  assert.equal(opened.searchParams.get('surface'), 'desktop');
  assert.equal(opened.searchParams.get('return_to'), '/?surface=desktop');
  // The window keeps its verifier; the browser gets only the challenge.
  assert.match(opened.searchParams.get('code_challenge'), /^[A-Za-z0-9_-]{43}$/);
  assert.equal(opened.searchParams.get('code_challenge_method'), 'S256');

  // The later launch handed the link over and ended with status 0.
  const link = new URL(launched.launched);
  assert.equal(`${link.protocol}//${link.host}${link.pathname}`, 'corvix://auth/callback');
  const code = link.searchParams.get('code');
  assert.ok(code && code.length >= 32, launched.launched);
  assert.equal(link.searchParams.get('return_to'), '/?surface=desktop');
  assert.equal(launched.code, 0);
  const handoff = (await events()).find((e) => e.event === 'handoff');
  assert.deepEqual(handoff?.arguments?.slice(1), [launched.launched]);
  const target = `${origin}/desktop/auth/callback/?surface=desktop&code=${code}&return_to=%2F%3Fsurface%3Ddesktop`;
  assert.ok((await navigations()).includes(target), JSON.stringify(await navigations()));

  // The completion page traded the code and went back: the workspace shows
  // the person and their plan state.
  const signedIn = await pageShows('the workspace, signed in',
    (v) => v.path === '/?surface=desktop' && v.auth === profile.name && v.meter === 'Upgrade plan');
  assert.equal(signedIn.plan, 'none');
  assert.equal((await mainWindows()).length, 1, 'no second window');
  return code;
}

test('desktop sign-in: Login opens the browser, the deep link signs the window in', async () => {
  await startPerson();
  const code = await signInThroughBrowser({ sub: 'desk-1', email: 'desk@example.com', name: 'Desk Person', picture: '' });

  // The code alone, without the window's verifier, is worth nothing (and it
  // was single use besides).
  const again = await service.request('/api/auth/desktop/exchange', { method: 'POST', json: { code } });
  assert.equal(again.status, 401);
  assert.equal(again.body.error, 'Desktop sign-in expired. Start Google login again from corvix.');
});

test('desktop sign-in: a deep link from a sign-in the window did not start leaves it signed out', async () => {
  await startPerson();
  await pageShows('the workspace, signed out', (v) => v.path === '/?surface=desktop' && v.auth === 'Login');
  // Someone else signs in with their own browser and gets this person's
  // system to open the link: the shell hands it to the running window.
  const link = await service.desktopLinkOfAnother(standins.google, { sub: 'desk-other', email: 'other@example.com', name: 'Other Person', picture: '' });
  const handOver = launchShell(shellEnv, [link]);
  assert.equal((await handOver.exited).code, 0);
  const refused = await pageShows('the completion page refusing the code',
    (v) => v.path.startsWith('/desktop/auth/callback/') && v.status === 'Desktop sign-in expired. Start Google login again from corvix.');
  assert.ok(refused);
  const rows = service.sql("SELECT used_at FROM desktop_codes c JOIN users u ON u.id = c.user_id WHERE u.email = 'other@example.com'");
  assert.deepEqual(rows, [{ used_at: null }], 'the window signed into nobody');
});

test('desktop payment: pricing, checkout in the browser, the billing deep link shows the plan', async () => {
  await startPerson();
  await signInThroughBrowser({ sub: 'desk-2', email: 'buyer@example.com', name: 'Buying Person', picture: '' });
  const workspace = await pageShows('the signed-in workspace', (v) => v.auth === 'Buying Person' && v.meterLink);
  await click(workspace.meterLink);
  let pricing = await pageShows('the pricing page', (v) => v.path.startsWith('/pricing/') && v.tavin);
  for (let i = 0; i < 5 && pricing.tavin.bottom > pricing.height; i += 1) {
    await scrollDown();
    pricing = await pageShows('the Tavin checkout in view', (v) => v.path.startsWith('/pricing/') && v.tavin && v.tavin.bottom <= v.height)
      .catch(() => pricing);
  }
  await click(pricing.tavin);

  const [, launched] = await waitFor('the billing deep link to launch the shell', () => launches().length === 2 && launches(),
    { detail: diagnostics });
  const openedNow = opener.entries().filter((e) => e.opened).at(-1).opened;
  assert.ok(openedNow.startsWith(`${standins.pay.url}/creem/checkout/`), openedNow);
  assert.ok(opener.entries().some((e) => e.paid), 'the person paid on the provider page');

  // The provider returned to /success/ on the desktop surface; that page
  // confirmed the signed return and opened the billing deep link.
  const link = new URL(launched.launched);
  assert.equal(`${link.protocol}//${link.host}${link.pathname}`, 'corvix://billing/success');
  assert.deepEqual([...link.searchParams.keys()], ['checkout_id', 'order_id']);
  assert.equal(launched.code, 0);
  const checkoutId = link.searchParams.get('checkout_id');
  const target = `${origin}/?surface=desktop&billing_return=1&checkout_id=${checkoutId}&order_id=${link.searchParams.get('order_id')}`;
  assert.ok((await navigations()).includes(target), JSON.stringify(await navigations()));

  const paid = await pageShows('the workspace with the plan',
    (v) => v.path.includes('billing_return=1') && v.meter === 'Tavin' && v.plan === 'tavin');
  assert.equal(paid.auth, 'Buying Person');
  const rows = service.sql(
    "SELECT s.plan_id, s.billing, s.provider, u.email FROM subscriptions s JOIN users u ON u.id = s.user_id WHERE u.email = 'buyer@example.com'");
  assert.deepEqual(rows, [{ plan_id: 'tavin', billing: 'annual', provider: 'creem', email: 'buyer@example.com' }]);
  assert.equal(service.sql(`SELECT status FROM checkouts WHERE id = '${checkoutId.replaceAll("'", "''")}'`)[0].status, 'paid');
});
