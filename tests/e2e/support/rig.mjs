// What the end-to-end roads run on: the real service over https with a
// certificate made per run, the local stand-ins for Google's OAuth endpoints
// and the two payment providers, and the user's browser (Debian's chromium,
// headless, reachable over the DevTools protocol). The desktop roads add the
// real shell under Xvfb from the shell tests' harness.
import { spawn, execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile, chmod } from 'node:fs/promises';
import { readFileSync, existsSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startGoogleStandin } from '../../../tools/standins/google-oauth.mjs';
import { startPaymentStandin } from '../../../tools/standins/payments.mjs';
import { CHROMIUM_ARGS } from '../../support/chromium.mjs';
import { launchService } from '../../support/service.mjs';
import { waitFor as waitUntil } from '../../support/wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');
export const shellBinary = process.env.CORVIX_SHELL_BIN;
export const origin = process.env.CORVIX_TEST_ORIGIN; // the build's web origin (https://localhost:8443)

export { CHROMIUM_ARGS };

// Waits for a step of a road: these cross the shell, the user's browser and a
// provider's page, so they get a minute.
export function waitFor(what, probe, options = {}) {
  return waitUntil(what, probe, { timeout: 60000, interval: 100, ...options });
}

// The plans each provider sells in these tests: every plan, both periods.
export const PRODUCTS = 'tavin:monthly=prod_tm,tavin:annual=prod_ta,orlen=prod_o,brisca=prod_b,veltra=prod_v,gray-test=prod_g';

export async function tempRoot(name) {
  return mkdtemp(path.join(os.tmpdir(), `corvix-e2e-${name}-`));
}

export async function removeTree(dir) {
  if (dir && existsSync(dir)) await rm(dir, { recursive: true, force: true });
}

export function makeCertificate(root) {
  const dir = path.join(root, 'cert');
  execFileSync('bash', [path.join(sourceDir, 'tools', 'dev-cert.sh'), dir]);
  return dir;
}

// The SHA-256 of the certificate's public key, base64: what chromium's
// --ignore-certificate-errors-spki-list trusts, this certificate and no other.
function spkiHash(certFile) {
  const key = execFileSync('openssl', ['x509', '-in', certFile, '-pubkey', '-noout']);
  const der = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: key });
  return execFileSync('openssl', ['dgst', '-sha256', '-binary'], { input: der }).toString('base64');
}

// The payment stand-in and the Google stand-in, with the service settings
// that point at them. `provider` picks who takes checkouts.
export async function startStandins(provider) {
  const google = await startGoogleStandin();
  const pay = await startPaymentStandin();
  const env = {
    CORVIX_GOOGLE_CLIENT_ID: google.clientId,
    CORVIX_GOOGLE_CLIENT_SECRET: google.clientSecret,
    CORVIX_GOOGLE_AUTH_URL: google.authUrl,
    CORVIX_GOOGLE_TOKEN_URL: google.tokenUrl,
    CORVIX_GOOGLE_USERINFO_URL: google.userinfoUrl,
    CORVIX_POLAR_API_URL: pay.polarApiUrl,
    CORVIX_POLAR_ACCESS_TOKEN: pay.polarToken,
    CORVIX_POLAR_PRODUCTS: PRODUCTS,
    CORVIX_CREEM_API_URL: pay.creemApiUrl,
    CORVIX_CREEM_API_KEY: pay.creemKey,
    CORVIX_CREEM_PRODUCTS: PRODUCTS,
    CORVIX_PAYMENT_PROVIDER: provider,
    CORVIX_SIGNIN_PER_MINUTE: '1000',
  };
  return {
    google,
    pay,
    env,
    async stop() {
      await pay.close();
      await google.close();
    },
  };
}

// The real service over https on 127.0.0.1 at `port` (0: a free one), with
// a fresh data folder under `root`. Answers its https address on localhost,
// the name its certificate is made for.
export async function startService({ root, certDir, port = 0, env = {} }) {
  const service = await launchService({
    label: 'e2e',
    http: false,
    port,
    dataDir: path.join(root, `service-data-${Date.now()}`),
    env: {
      CORVIX_TLS_CERT: path.join(certDir, 'dev-cert.pem'),
      CORVIX_TLS_KEY: path.join(certDir, 'dev-key.pem'),
      CORVIX_TEST_MODEL_INTERVAL_MS: '1',
      ...env,
    },
  });
  const ca = readFileSync(path.join(certDir, 'dev-cert.pem'));
  // One request with a cookie header, no redirect followed; answers status,
  // headers and text.
  const exchange = (address, headers = {}) => new Promise((resolve, reject) => {
    const req = https.request(address, { ca, headers }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', reject);
    req.end();
  });
  return {
    ...service,
    /**
     * A desktop sign-in run from outside the window, as another person would
     * run it in their own browser with a proof key of their own: answers the
     * deep link it ends with.
     */
    async desktopLinkOfAnother(google, profile) {
      google.setProfile(profile);
      const challenge = createHash('sha256').update(randomBytes(32).toString('base64url')).digest('base64url');
      const query = new URLSearchParams({ return_to: '/?surface=desktop', surface: 'desktop', code_challenge: challenge, code_challenge_method: 'S256' });
      const start = await exchange(`https://localhost:${service.port}/api/auth/google?${query}`);
      const binding = start.headers['set-cookie'].map((line) => line.split(';')[0]).join('; ');
      const consent = await fetch(start.headers.location, { redirect: 'manual' });
      const page = await exchange(consent.headers.get('location').replace(/^https:\/\/[^/]+/, `https://localhost:${service.port}`), { cookie: binding });
      return /href="(corvix:\/\/auth\/callback\?[^"]+)"/.exec(page.text)[1].replaceAll('&amp;', '&');
    },
    url: `https://localhost:${service.port}`,
    // A JSON request from outside any browser, trusting the run's certificate.
    request(pathname, { method = 'GET', json } = {}) {
      return new Promise((resolve, reject) => {
        const body = json === undefined ? undefined : JSON.stringify(json);
        const req = https.request(`https://localhost:${service.port}${pathname}`, {
          method, ca, headers: body ? { 'content-type': 'application/json' } : {},
        }, (res) => {
          let text = '';
          res.on('data', (d) => { text += d; });
          res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text || 'null') }));
        });
        req.on('error', reject);
        req.end(body);
      });
    },
  };
}

// The user's browser: headless chromium with a profile of its own, trusting
// the run's certificate, and its DevTools address for the URL opener.
export async function startUserBrowser(root, certDir) {
  const profile = path.join(root, 'user-browser');
  const child = spawn('/usr/bin/chromium', [
    '--headless', ...CHROMIUM_ARGS, '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, `--ignore-certificate-errors-spki-list=${spkiHash(path.join(certDir, 'dev-cert.pem'))}`,
    'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const cdp = await new Promise((resolve, reject) => {
    let text = '';
    child.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
    exited.then(() => reject(new Error(`chromium ended before listening:\n${text}`)));
  });
  return {
    cdp,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// Puts the user's browser behind `xdg-open` in the user's bin folder (first
// on the shell's PATH), and answers the environment the opener needs.
export async function installUserBrowser(user, browser) {
  const opener = path.join(user.bin, 'xdg-open');
  const script = path.join(here, 'user-browser.mjs');
  await writeFile(opener, `#!/bin/sh\nexec "$CORVIX_E2E_NODE" ${JSON.stringify(script)} "$@"\n`);
  await chmod(opener, 0o755);
  const logFile = path.join(user.home, 'browser.jsonl');
  return {
    env: {
      CORVIX_E2E_NODE: process.execPath,
      CORVIX_E2E_BROWSER_CDP: browser.cdp,
      CORVIX_E2E_SHELL_BIN: shellBinary,
      CORVIX_E2E_BROWSER_LOG: logFile,
    },
    entries() {
      try {
        return readFileSync(logFile, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
      } catch {
        return [];
      }
    },
  };
}
