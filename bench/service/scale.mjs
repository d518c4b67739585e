// Several instances and the two stores, side by side in one run on loopback:
//   1. through nginx (deploy/nginx/corvix.conf): GET /api/runtime requests per
//      second and chat streams held open at once, with one instance and with two;
//   2. SQLite against PostgreSQL (a throw-away cluster, tests/support/postgres.sh):
//      chat set-up latency (request to the stream's first packet) and analytics
//      rows stored per second.
// Usage: bench/service/scale.sh [BUILD_DIR]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import tls from 'node:tls';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { reportRow } from '../rows.mjs';
import { startNginx } from '../../tests/support/deploy.mjs';
import { clusterSql, clusterUrl, launchService } from '../../tests/support/service.mjs';

process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';
const { values: opts } = parseArgs({
  options: {
    service: { type: 'string' },
    duration: { type: 'string', default: '6' },
    connections: { type: 'string', default: '64' },
    streams: { type: 'string', default: '1000' },
    chats: { type: 'string', default: '200' },
    rows: { type: 'string', default: '20000' },
  },
});
const root = path.resolve(import.meta.dirname, '../..');
const work = mkdtempSync(path.join(tmpdir(), 'corvix-scale-'));
const cluster = path.join('/tmp', `corvix-pg-bench-${process.pid}`);
const cleanups = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Every client here is on loopback: one network, far past its usual caps.
// The test model answers, asked for by name (a production build refuses to
// start without a model server otherwise).
const open = {
  CORVIX_USE_TEST_MODEL: '1', CORVIX_ACCESS_LOG: '0', CORVIX_GUEST_DAILY_MESSAGES: '1000000', CORVIX_GUEST_PER_MINUTE: '1000000',
  CORVIX_MAX_CONNECTIONS_PER_NETWORK: '1000000', CORVIX_ANALYTICS_DAILY_BYTES: '10000000000',
  CORVIX_TRUSTED_PROXIES: '127.0.0.1',
};
const secret = 'scale-bench-session-key-0123456789abcdefghij';

async function instance(env, label) {
  const svc = await launchService({ binary: opts.service, label, env: { ...open, ...env } });
  cleanups.push(() => svc.close());
  return svc;
}

function wrk(url) {
  const out = execFileSync('wrk', ['-t2', `-c${opts.connections}`, `-d${opts.duration}s`, '--latency', url], { encoding: 'utf8' });
  return { rps: Number(/Requests\/sec:\s+([\d.]+)/.exec(out)[1]), p99: /99%\s+(\S+)/.exec(out)?.[1] ?? '?' };
}

// Opens `count` chat streams through nginx (TLS) and counts those whose first
// packet arrived within the time allowed.
async function streams(port, count) {
  const body = JSON.stringify({ model: 'ruva-v5', mode: 'agent', messages: [{ role: 'user', content: 'hold the line' }], stream: true });
  const request = `POST /api/chat HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const sockets = [];
  let opened = 0;
  const started = Date.now();
  await new Promise((resolve) => {
    let next = 0;
    const deadline = setTimeout(resolve, 60000);
    const more = () => {
      for (let k = 0; k < 100 && next < count; k++, next++) {
        const s = tls.connect({ port, host: '127.0.0.1', rejectUnauthorized: false }, () => s.write(request));
        let seen = false;
        s.on('data', (d) => {
          if (!seen && d.toString().includes('event: meta')) {
            seen = true;
            if (++opened === count) {
              clearTimeout(deadline);
              resolve();
            }
          }
        });
        s.on('error', () => {});
        sockets.push(s);
      }
      if (next < count) setTimeout(more, 20);
    };
    more();
  });
  const took = Date.now() - started;
  for (const s of sockets) s.destroy();
  return { opened, took };
}

async function throughNginx(count) {
  const slow = { CORVIX_TEST_MODEL_INTERVAL_MS: '1000', CORVIX_DATABASE_URL: clusterUrl(makeDatabase('nginx'), cluster), CORVIX_SESSION_SECRET: secret };
  const list = [];
  for (let i = 0; i < count; i++) list.push(await instance(slow, `nginx-${count}-${i}`));
  const ng = await startNginx(path.join(work, `nginx-${count}`), list.map((s) => s.port), { workerConnections: 8192 });
  cleanups.push(() => ng.child.kill('SIGTERM'));
  const rps = wrk(`${ng.origin}/api/runtime`);
  const held = await streams(ng.tlsPort, Number(opts.streams));
  ng.child.kill('SIGTERM');
  for (const s of list) await s.close();
  return { rps, held };
}

let databases = 0;
function makeDatabase(label) {
  const name = `bench_${label.replace(/\W/g, '_')}_${++databases}`;
  clusterSql(`CREATE DATABASE ${name}`, 'postgres', cluster);
  return name;
}

// Request to first packet of `count` chats one after another; median and 95th percentile.
async function chatSetUp(origin, count) {
  const times = [];
  const body = JSON.stringify({ model: 'ruva-v5', mode: 'agent', messages: [{ role: 'user', content: 'hi' }], stream: true });
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    const res = await fetch(`${origin}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body });
    const reader = res.body.getReader();
    await reader.read();
    times.push(performance.now() - t0);
    await reader.cancel();
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(count / 2)], p95: times[Math.floor(count * 0.95)] };
}

// Analytics rows stored per second: batches of 250 events, four senders at once.
async function analyticsRows(origin, rows) {
  const batches = Math.ceil(rows / 250);
  let next = 0;
  const t0 = performance.now();
  const sender = async () => {
    while (next < batches) {
      const b = next++;
      const events = Array.from({ length: 250 }, (_, i) => ({ id: `b${b}-e${i}`, eventName: 'page_view', eventType: 'page', routePath: '/pricing/' }));
      const res = await fetch(`${origin}/api/analytics/events`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ events }) });
      if (!res.ok) throw new Error(`analytics answered ${res.status}`);
    }
  };
  await Promise.all([sender(), sender(), sender(), sender()]);
  return (batches * 250) / ((performance.now() - t0) / 1000);
}

async function stores() {
  const out = {};
  for (const engine of ['sqlite', 'postgres']) {
    const env = { CORVIX_TEST_MODEL_INTERVAL_MS: '1' };
    if (engine === 'postgres') Object.assign(env, { CORVIX_DATABASE_URL: clusterUrl(makeDatabase('store'), cluster), CORVIX_SESSION_SECRET: secret });
    const svc = await instance(env, `store-${engine}`);
    await chatSetUp(svc.origin, 10);
    out[engine] = { chat: await chatSetUp(svc.origin, Number(opts.chats)), rows: await analyticsRows(svc.origin, Number(opts.rows)) };
    await svc.close();
  }
  return out;
}

try {
  execFileSync('bash', [path.join(root, 'tests/support/postgres.sh'), 'start', cluster], { stdio: 'inherit' });
  const one = await throughNginx(1);
  const two = await throughNginx(2);
  console.log(`1. through nginx (TLS, ${opts.connections} connections, ${opts.duration}s; ${opts.streams} streams)`);
  console.log(`   instances   /api/runtime req/s   p99       streams open   in`);
  for (const [n, r] of [[1, one], [2, two]])
    console.log(`   ${n}           ${r.rps.rps.toFixed(0).padStart(8)}             ${r.rps.p99.padEnd(9)} ${String(r.held.opened).padStart(6)}         ${r.held.took} ms`);
  console.log(`   ratio       ${(two.rps.rps / one.rps.rps).toFixed(2)}\n`);
  reportRow({ bench: 'scale', figure: 'runtime via nginx, 2 instances', value: two.rps.rps, unit: 'req/s', reference: one.rps.rps,
    referenceLabel: '1 instance', better: 'higher' });
  reportRow({ bench: 'scale', figure: 'streams open via nginx, 2 instances', value: two.held.opened, unit: 'streams',
    reference: one.held.opened, referenceLabel: '1 instance', better: 'higher' });
  const s = await stores();
  console.log(`2. SQLite vs PostgreSQL (one instance, direct)`);
  console.log(`   store        chat set-up median   p95        analytics rows/s`);
  for (const engine of ['sqlite', 'postgres'])
    console.log(`   ${engine.padEnd(12)} ${s[engine].chat.median.toFixed(2).padStart(8)} ms        ${s[engine].chat.p95.toFixed(2).padStart(7)} ms ${s[engine].rows.toFixed(0).padStart(12)}`);
  reportRow({ bench: 'scale', figure: 'chat set-up median, PostgreSQL', value: s.postgres.chat.median, unit: 'ms',
    reference: s.sqlite.chat.median, referenceLabel: 'SQLite', better: 'lower' });
  reportRow({ bench: 'scale', figure: 'analytics rows stored, PostgreSQL', value: s.postgres.rows, unit: 'rows/s',
    reference: s.sqlite.rows, referenceLabel: 'SQLite', better: 'higher' });
} finally {
  for (const c of cleanups.reverse()) {
    try {
      await c();
    } catch {}
  }
  execFileSync('bash', [path.join(root, 'tests/support/postgres.sh'), 'stop', cluster], { stdio: 'inherit' });
  rmSync(work, { recursive: true, force: true });
}
