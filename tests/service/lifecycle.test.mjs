// Start-up and shutdown: the command line, the bound address on standard
// output, a graceful SIGTERM that ends open streams cleanly, a shutdown while
// a request waits on the model server (under valgrind), the data folder kept
// across runs and private to the service's user, and one HTTPS run with the
// development certificate.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import https from 'node:https';
import { BINARY, chatBody, packetsOf, startService } from './support/service.mjs';
import { startOpenAIUpstream } from '../../tools/standins/openai-upstream.mjs';
import { waitFor } from '../support/wait.mjs';

describe('command line', () => {
  const cases = [
    [[], /--listen ADDR:PORT is required/],
    [['--listen', '127.0.0.1:0'], /--data-dir DIR is required/],
    [['--listen', 'nope', '--data-dir', '/tmp/x', '--http'], /--listen must be ADDR:PORT/],
    [['--listen', '127.0.0.1:70000', '--data-dir', '/tmp/x', '--http'], /port from 0 to 65535/],
    [['--listen', '127.0.0.1:0', '--data-dir', '/tmp/x'], /CORVIX_TLS_CERT/],
    [['--listen', '127.0.0.1:0', '--data-dir', '/tmp/x', '--http', '--verbose'], /unknown argument/],
  ];
  for (const [args, message] of cases) {
    test(`refuses ${JSON.stringify(args)} with status 2`, () => {
      const r = spawnSync(BINARY, args, { env: { PATH: process.env.PATH }, encoding: 'utf8' });
      assert.equal(r.status, 2);
      assert.match(r.stderr, message);
    });
  }

  test('a secret setting that is too short is refused without echoing it', () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'corvix-lc-'));
    const r = spawnSync(BINARY, ['--listen', '127.0.0.1:0', '--data-dir', dir, '--http'], {
      env: { PATH: process.env.PATH, CORVIX_SESSION_SECRET: 'hunter2' },
      encoding: 'utf8',
    });
    rmSync(dir, { recursive: true, force: true });
    assert.equal(r.status, 2);
    assert.ok(!r.stderr.includes('hunter2'));
  });
});

describe('shutdown', () => {
  test('SIGTERM ends an open chat stream with an error packet and a clean end, then exits 0', async () => {
    const svc = await startService({ env: { CORVIX_TEST_MODEL_INTERVAL_MS: '20' } });
    const res = await fetch(`${svc.origin}/api/chat`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(chatBody({ messages: [{ role: 'user', content: '[[long]]' }] })),
    });
    const reader = res.body.getReader();
    let text = new TextDecoder().decode((await reader.read()).value);
    svc.child.kill('SIGTERM');
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      text += new TextDecoder().decode(value);
    }
    const packets = packetsOf(text);
    assert.equal(packets.at(-1).event, 'error');
    assert.match(packets.at(-1).data.message, /restarting/);
    const { code } = await svc.exited;
    assert.equal(code, 0);
    await svc.close();
  });

  test('a shutdown while a chat waits on the model server ends it and gives its message back, with no bad memory access', async (t) => {
    const upstream = await startOpenAIUpstream({ interval: 0 });
    t.after(() => upstream.close());
    // Memcheck reports any read of memory already freed (a coroutine outliving
    // the upstream loop or the store it uses) and then exits with 99.
    const svc = await startService({
      prefix: ['valgrind', '--quiet', '--error-exitcode=99', '--leak-check=no', '--trace-children=no'],
      env: { CORVIX_UPSTREAM_BASE_URL: upstream.baseUrl, CORVIX_UPSTREAM_API_KEY: upstream.apiKey },
      // Memcheck starts the program many times slower, more so on a busy machine.
      startTimeout: 120_000,
    });
    t.after(() => svc.close());
    const answer = fetch(`${svc.origin}/api/chat`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(chatBody({ messages: [{ role: 'user', content: 'Wait for me [[hang]]' }] })),
    }).then((res) => res.text(), (error) => `failed: ${error.message}`);
    await waitFor('the model server to get the call', () => upstream.stats.requests === 1, { timeout: 60_000 });
    assert.deepEqual(svc.sql("SELECT used FROM daily_usage WHERE scope = 'guest'"), [{ used: 1 }]);

    // The first signal starts the grace period; a second one cuts it short.
    svc.child.kill('SIGTERM');
    await new Promise((r) => setTimeout(r, 500));
    svc.child.kill('SIGTERM');
    const { code } = await svc.exited;
    await answer;
    assert.equal(code, 0, svc.output().slice(-3000));
    assert.deepEqual(svc.sql("SELECT used FROM daily_usage WHERE scope = 'guest'"), [{ used: 0 }], 'the message was given back');
  });

  test('the data folder, the database and its journal are private to the service\'s user', async () => {
    const parent = mkdtempSync(path.join(tmpdir(), 'corvix-modes-'));
    const dir = path.join(parent, 'data');
    const svc = await startService({ dataDir: dir });
    // A write makes the journal files exist.
    await fetch(`${svc.origin}/api/analytics`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"name":"x"}' });
    const modes = Object.fromEntries(['', 'corvix.db', 'corvix.db-wal', 'corvix.db-shm', 'session-secret']
      .map((name) => [name || '(folder)', statSync(path.join(dir, name)).mode & 0o777]));
    await svc.close();
    rmSync(parent, { recursive: true, force: true });
    assert.deepEqual(modes, { '(folder)': 0o700, 'corvix.db': 0o600, 'corvix.db-wal': 0o600, 'corvix.db-shm': 0o600, 'session-secret': 0o600 });
  });

  test('the session key is made once, kept private, and sessions survive a restart', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'corvix-keep-'));
    const first = await startService({ dataDir: dir });
    await first.close();
    const mode = statSync(path.join(dir, 'session-secret')).mode & 0o777;
    assert.equal(mode, 0o600);
    const key = execFileSync('cat', [path.join(dir, 'session-secret')], { encoding: 'utf8' });
    const second = await startService({ dataDir: dir });
    await second.close();
    assert.equal(execFileSync('cat', [path.join(dir, 'session-secret')], { encoding: 'utf8' }), key);
    rmSync(dir, { recursive: true, force: true });
  });
});

describe('https', () => {
  test('serves over TLS with the development certificate', async () => {
    const certs = mkdtempSync(path.join(tmpdir(), 'corvix-cert-'));
    execFileSync('bash', [path.resolve('tools/dev-cert.sh'), certs]);
    const svc = await startService({
      http: false,
      env: { CORVIX_TLS_CERT: path.join(certs, 'dev-cert.pem'), CORVIX_TLS_KEY: path.join(certs, 'dev-key.pem') },
    });
    assert.match(svc.origin, /^https:\/\/127\.0\.0\.1:\d+$/);
    const body = await new Promise((resolve, reject) => {
      https
        .get(`${svc.origin}/api/runtime`, { ca: execFileSync('cat', [path.join(certs, 'dev-cert.pem')]) }, (res) => {
          let data = '';
          res.on('data', (d) => (data += d));
          res.on('end', () => resolve({ status: res.statusCode, data }));
        })
        .on('error', reject);
    });
    assert.equal(body.status, 200);
    assert.equal(JSON.parse(body.data).testMode, true);
    const { code } = await svc.close();
    assert.equal(code, 0);
    rmSync(certs, { recursive: true, force: true });
  });
});
