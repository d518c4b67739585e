// The shell's journeys on a real Windows with the WebView2 Runtime (run by
// .github/workflows/windows.yml; these machines have no runtime). A loopback
// https stand-in of the service on the development origin serves pages that
// report what they see to /report: the marker in the top page and not in its
// frame, the bridge's answers, the address a deep link or a hand-off led to.
//
// Environment: CORVIX_WINDOWS_PROGRAM (corvix.exe of a development build,
// with WebView2Loader.dll beside it) and CORVIX_APP_IDENTIFIER; the runtime
// must accept the stand-in's self-signed certificate
// (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--ignore-certificate-errors).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { waitFor as waitUntil } from '../../support/wait.mjs';

const program = process.env.CORVIX_WINDOWS_PROGRAM;
const identifier = process.env.CORVIX_APP_IDENTIFIER;
const origin = 'https://localhost:8443';

const page = `<!doctype html><title>stand-in</title><body><iframe src="/frame"></iframe><script>
  const report = (data) => fetch('/report', { method: 'POST', body: JSON.stringify({ where: 'top', href: location.href, ...data }) });
  report({ marker: window.__CORVIX_DESKTOP__ === true, surface: document.documentElement.dataset.surface,
           desktopApp: document.documentElement.dataset.desktopApp, bridge: typeof window.__CORVIX_BRIDGE__ });
  const bridge = window.__CORVIX_BRIDGE__;
  if (bridge) {
    bridge.core.invoke('app.identifier').then((value) => report({ identifier: value }));
    bridge.core.invoke('open_external', { url: 'mailto:someone@example.com' })
      .catch((error) => report({ refused: error }));
  }
</script></body>`;
const frame = `<!doctype html><script>
  fetch('/report', { method: 'POST', body: JSON.stringify({ where: 'frame', marker: typeof window.__CORVIX_DESKTOP__,
    bridge: typeof window.__CORVIX_BRIDGE__, surface: document.documentElement.dataset.surface ?? null }) });
</script>`;

let server;
const reports = [];
const running = [];

// A step waits up to a minute (a hosted runner starts the WebView2 Runtime
// cold); a failed wait lists what the pages reported.
function waitFor(what, probe) {
  return waitUntil(what, probe, { timeout: 60000, interval: 200, detail: () => `reports: ${JSON.stringify(reports)}` });
}

function launch(args = []) {
  const child = spawn(program, args, { stdio: 'ignore' });
  running.push(child);
  return child;
}

const exited = (child) => new Promise((resolve) => {
  if (child.exitCode !== null) resolve(child.exitCode);
  else child.once('exit', (code) => resolve(code));
});

before(async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'corvix-real-'));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
    '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem')]);
  server = https.createServer({ key: readFileSync(path.join(dir, 'key.pem')), cert: readFileSync(path.join(dir, 'cert.pem')) },
    (request, response) => {
      if (request.method === 'POST' && request.url === '/report') {
        let body = '';
        request.on('data', (chunk) => (body += chunk));
        request.on('end', () => {
          reports.push(JSON.parse(body));
          response.end();
        });
        return;
      }
      response.setHeader('content-type', 'text/html');
      response.end(request.url.startsWith('/frame') ? frame : page);
    });
  await new Promise((resolve) => server.listen(8443, '127.0.0.1', resolve));
});

after(async () => {
  for (const child of running) if (child.exitCode === null) child.kill();
  await new Promise((resolve) => server.close(resolve));
});

test('the workspace page gets the marker and the bridge; its frame gets neither', async () => {
  launch();
  const top = await waitFor('the top page', () => reports.find((r) => r.where === 'top' && r.bridge));
  assert.equal(top.href, `${origin}/?surface=desktop`);
  assert.deepEqual([top.marker, top.surface, top.desktopApp, top.bridge], [true, 'desktop', 'corvix', 'object']);
  const inner = await waitFor('the frame', () => reports.find((r) => r.where === 'frame'));
  assert.deepEqual([inner.marker, inner.bridge, inner.surface], ['undefined', 'undefined', null]);
  assert.equal((await waitFor('the identifier', () => reports.find((r) => r.identifier))).identifier, identifier);
  assert.equal((await waitFor('the refusal', () => reports.find((r) => r.refused))).refused,
    'Only web URLs can be opened externally.');
});

test('a second launch with a deep link hands it over and ends with status 0', async () => {
  const second = launch(['corvix://billing/success?checkout_id=ch_1&utm_source=mail']);
  assert.equal(await exited(second), 0);
  const target = `${origin}/?surface=desktop&billing_return=1&checkout_id=ch_1`;
  await waitFor('the routed page', () => reports.find((r) => r.where === 'top' && r.href === target));
});

test('a deep link given at start opens its target', async () => {
  for (const child of running) if (child.exitCode === null) child.kill();
  await new Promise((r) => setTimeout(r, 2000));
  launch(['corvix://auth/callback?code=abc&return_to=%2Fchat&state=x']);
  const target = `${origin}/desktop/auth/callback/?surface=desktop&code=abc&return_to=%2Fchat`;
  await waitFor('the sign-in page', () => reports.find((r) => r.where === 'top' && r.href === target));
});
