// The deployment in deploy/, run here: two service instances started with
// the systemd unit's command line and settings, behind the nginx site, on one
// PostgreSQL database, with two model servers. The files are used as they
// are, with the substitutions deploy/README.md lists (ports, paths, the
// certificate). Needs the tests' PostgreSQL cluster (CORVIX_TEST_POSTGRES).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startGoogleStandin } from '../../tools/standins/google-oauth.mjs';
import { API_KEY } from '../../tools/standins/openai-upstream.mjs';
import { deployFiles, freePort, readUnit, startNginx } from '../support/deploy.mjs';
import { clusterSql, clusterUrl, launchService, testCluster } from '../support/service.mjs';
import { BINARY, chatBody, client, deepLinkOf, googleEnv, packetsOf, proofKey, signIn } from './support/service.mjs';

// nginx's certificate is the test's own, self-signed.
process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';

const cluster = testCluster();
if (!cluster) throw new Error('CORVIX_TEST_POSTGRES must name the tests\' PostgreSQL cluster (ctest starts it)');
const root = path.resolve(import.meta.dirname, '../..');

function startUpstreamProcess() {
  const child = spawn(process.execPath, [path.join(root, 'tools/standins/openai-upstream.mjs')], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) resolve({ child, url: m[1], baseUrl: `${m[1]}/v1` });
    });
    child.once('exit', (code) => reject(new Error(`the model server stand-in exited (${code})`)));
  });
}

let work, google, upstreams, database, instances, nginx, front, unit, downloads;
const secret = 'deploy-journey-session-key-0123456789abcdef';
const releaseManifest = JSON.stringify({ version: '0.1.0', files: [] });

async function startInstance(port, folder) {
  // The unit's command line, with %i and the state folder substituted, is
  // the one the launcher runs.
  const words = unit.exec.map((w) => w.replaceAll('%i', String(port)).replace(`/var/lib/corvix/${port}`, folder));
  assert.equal(unit.env.CORVIX_DOWNLOADS_DIR, '/srv/corvix/downloads');
  assert.deepEqual(words.slice(1), ['--listen', `127.0.0.1:${port}`, '--data-dir', folder, '--http']);
  return launchService({
    binary: BINARY,
    port,
    dataDir: folder,
    env: {
      ...unit.env,
      CORVIX_DOWNLOADS_DIR: downloads,
      ...googleEnv(google),
      CORVIX_DATABASE_URL: clusterUrl(database),
      CORVIX_SESSION_SECRET: secret,
      CORVIX_MODEL_BACKEND: 'openai',
      CORVIX_UPSTREAM_BASE_URL: upstreams.map((u) => u.baseUrl).join(','),
      CORVIX_UPSTREAM_API_KEY: API_KEY,
      CORVIX_ACCOUNT_DAILY_MESSAGES: '3',
      CORVIX_SIGNIN_PER_MINUTE: '1000',
      CORVIX_ACCOUNT_PER_MINUTE: '1000',
      CORVIX_ACCESS_LOG: '0',
    },
  });
}

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'corvix-deploy-'));
  unit = readUnit(await readFile(deployFiles.unit, 'utf8'));
  // The release folder both instances share, with a release in it.
  downloads = path.join(work, 'downloads');
  await mkdir(downloads);
  await writeFile(path.join(downloads, 'release.json'), releaseManifest);
  google = await startGoogleStandin();
  upstreams = [await startUpstreamProcess(), await startUpstreamProcess()];
  database = `deploy_${process.pid}`;
  clusterSql(`DROP DATABASE IF EXISTS ${database} WITH (FORCE)`);
  clusterSql(`CREATE DATABASE ${database}`);
  const ports = [await freePort(), await freePort()];
  instances = [];
  for (const port of ports) {
    const folder = path.join(work, `state-${port}`);
    await mkdir(folder);
    instances.push(await startInstance(port, folder));
  }

  const started = await startNginx(path.join(work, 'nginx'), ports);
  nginx = started.child;
  front = started.origin;
});

after(async () => {
  nginx?.kill('SIGTERM');
  for (const svc of instances ?? []) await svc.close();
  for (const u of upstreams ?? []) u.child.kill('SIGTERM');
  await google?.close();
  if (database) clusterSql(`DROP DATABASE IF EXISTS ${database} WITH (FORCE)`);
  if (work) await rm(work, { recursive: true, force: true });
});

const [A, B] = [0, 1];
const sql = (query) => JSON.parse(clusterSql(`SELECT COALESCE(json_agg(q), '[]'::json) FROM (${query}) q`, database));
let accounts = 0;

/** A client of instance `i` (or of nginx) that shares `from`'s cookies. */
function sharing(from, base) {
  const c = client(base);
  for (const [k, v] of from.jar) c.jar.set(k, v);
  return c;
}

async function signedIn(i = A) {
  accounts += 1;
  const c = client(instances[i].origin);
  await signIn(c, google, { sub: `deploy-${accounts}`, email: `deploy-${accounts}@example.com`, name: 'Deploy' });
  return c;
}

const chat = (c, over) => c.request('/api/chat', { method: 'POST', json: chatBody(over) });

describe('two instances behind nginx on one PostgreSQL', () => {
  test('signed in through one instance, the account chats through the other and through nginx', async () => {
    const a = await signedIn(A);
    const res = await chat(sharing(a, instances[B].origin), { messages: [{ role: 'user', content: 'hello there' }] });
    assert.equal(res.status, 200);
    const tokens = packetsOf(await res.text()).filter((p) => p.event === 'token').map((p) => p.data.text ?? p.data).join('');
    assert.match(JSON.stringify(tokens), /hello/);
    const viaNginx = await sharing(a, front).request('/api/auth/session');
    assert.equal((await viaNginx.json()).authenticated, true);
  });

  test('through nginx the session cookie is Secure and the site comes from the service', async () => {
    const c = client(front);
    const res = await signIn(c, google, { sub: 'deploy-front', email: 'front@example.com', name: 'Front' });
    assert.ok(res.headers.getSetCookie().some((line) => /^corvix_session=/.test(line) && /;\s*Secure/i.test(line)));
    const page = await fetch(`${front}/`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
  });

  test('both instances and nginx publish the one release folder', async () => {
    for (const base of [...instances.map((i) => i.origin), front]) {
      const res = await fetch(`${base}/downloads/release.json`);
      assert.equal(res.status, 200, base);
      assert.equal(await res.text(), releaseManifest, base);
    }
  });

  test('a desktop code exchanged on one instance is refused on the other', async () => {
    const key = proofKey();
    const browser = client(instances[A].origin);
    const page = await signIn(browser, google, { sub: 'deploy-desk', email: 'desk@example.com', name: 'Desk' },
      { surface: 'desktop', challenge: key.challenge });
    const code = new URL(deepLinkOf(await page.text())).searchParams.get('code');
    const exchange = (i) => client(instances[i].origin).request('/api/auth/desktop/exchange', { method: 'POST', json: { code, codeVerifier: key.verifier } });
    assert.equal((await exchange(A)).status, 200);
    assert.equal((await exchange(B)).status, 401);
  });

  test('an account\'s free messages are counted once across both instances', async () => {
    const a = await signedIn(A);
    const b = sharing(a, instances[B].origin);
    const answers = await Promise.all(Array.from({ length: 8 }, (_, i) => chat(i % 2 ? b : a, { stream: false })));
    const statuses = answers.map((r) => r.status).sort();
    assert.deepEqual(statuses, [200, 200, 200, 402, 402, 402, 402, 402]);
  });

  test('a model server stopped mid-run: the other answers every request', async () => {
    const a = await signedIn(B);
    upstreams[0].child.kill('SIGKILL');
    const answers = [];
    for (let i = 0; i < 3; i++) answers.push(await chat(a, { stream: false, messages: [{ role: 'user', content: `still here ${i}` }] }));
    assert.deepEqual(answers.map((r) => r.status), [200, 200, 200]);
    for (const r of answers) assert.match((await r.json()).content, /Upstream says: still here/);
  });

  test('an instance killed mid-stream: the other keeps serving through nginx, nothing stored is lost', async () => {
    const a = await signedIn(A);
    const events = Array.from({ length: 5 }, (_, i) => ({ id: `deploy-evt-${i}`, eventName: 'page_view', eventType: 'page' }));
    const sent = await a.request('/api/analytics/events', { method: 'POST', json: { events } });
    assert.equal(sent.status, 200);
    const stream = await chat(a, { messages: [{ role: 'user', content: '[[long-400]] going on' }] });
    assert.equal(stream.status, 200);
    const reader = stream.body.getReader();
    await reader.read();
    instances[A].child.kill('SIGKILL');
    await instances[A].exited;
    await reader.read().catch(() => {});

    const viaNginx = sharing(a, front);
    for (let i = 0; i < 4; i++) {
      const res = await viaNginx.request('/api/auth/session');
      assert.equal(res.status, 200);
      assert.equal((await res.json()).authenticated, true, 'the session lives in the shared database');
    }
    assert.equal(sql(`SELECT id FROM analytics_events WHERE id LIKE 'deploy-evt-%'`).length, 5);
    assert.equal(sql(`SELECT COUNT(*) AS n FROM users WHERE email = 'deploy-${accounts}@example.com'`)[0].n, 1);
    const res = await viaNginx.request('/api/chat', { method: 'POST', json: chatBody({ stream: false }) });
    assert.equal(res.status, 200);
  });
});

describe('the systemd unit', () => {
  test('passes systemd-analyze verify with the service binary in place', async (t) => {
    const analyze = execFileSync('bash', ['-c', 'command -v systemd-analyze || true'], { encoding: 'utf8' }).trim();
    const text = await readFile(deployFiles.unit, 'utf8');
    for (const option of ['ProtectSystem=strict', 'PrivateTmp=true', 'NoNewPrivileges=true', 'ProtectHome=true', 'StateDirectory=']) {
      assert.ok(text.includes(option), `the unit sets ${option}`);
    }
    if (!analyze) {
      t.diagnostic('systemd-analyze is not installed: only the options were checked');
      return;
    }
    const dir = path.join(work, 'unit');
    await mkdir(dir, { recursive: true });
    await writeFile(path.join(dir, 'corvix@.service'), text.replaceAll('/usr/bin/corvix-service', BINARY));
    const out = execFileSync(analyze, ['verify', '--man=no', path.join(dir, 'corvix@8081.service')], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    assert.doesNotMatch(out, /error/i);
  });
});
