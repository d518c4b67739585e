// The measurements behind bench/service/run.sh. Every server binds 127.0.0.1
// on a port picked at run time; everything started here is stopped at the end.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { parseArgs } from 'node:util';
import { startOpenAIUpstream } from '../../tools/standins/openai-upstream.mjs';
import { reportRow } from '../rows.mjs';
import { answers, idleConnections, inParallel, memory } from '../../tests/service/hostile/probe.mjs';
import { deepJsonAttacks } from '../../tests/service/hostile/deep-json.mjs';
import { spellings } from '../../tests/service/hostile/site-cache.mjs';
import { emptyObjects } from '../../tests/service/hostile/chat-bomb.mjs';
import { heldBodies, stalledBodies } from '../../tests/service/hostile/bodies.mjs';

const { values: opts } = parseArgs({
  options: {
    service: { type: 'string' },
    // A build of the service from before a change, measured beside it in the
    // request and load-case sections.
    before: { type: 'string' },
    nginx: { type: 'string' },
    duration: { type: 'string', default: '8' },
    // Side-by-side rounds of the request section; the median of each side counts.
    rounds: { type: 'string', default: '5' },
    connections: { type: 'string', default: '64' },
    streams: { type: 'string', default: '10000' },
    tokens: { type: 'string', default: '2000' },
    // Which numbered sections run, e.g. "1,4" (default: all).
    sections: { type: 'string', default: '1,2,3,4' },
  },
});
const sections = new Set(opts.sections.split(',').map((s) => Number(s.trim())));
const work = mkdtempSync(path.join(tmpdir(), 'corvix-bench-'));
const cleanups = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

async function startService(env, name, { binary = opts.service, prefix = [] } = {}) {
  const dir = path.join(work, `${name}-${Date.now()}-${Math.random().toString(36).slice(2, 6)}`);
  const command = [...prefix, binary, '--listen', '127.0.0.1:0', '--data-dir', dir, '--http'];
  const child = spawn(command[0], command.slice(1), {
    // Every client here is on loopback: one network, far past its usual cap.
    // Without a model server the test model answers, asked for by name (a
    // production build refuses to start otherwise).
    env: { PATH: process.env.PATH, CORVIX_ACCESS_LOG: '0', CORVIX_GUEST_DAILY_MESSAGES: '1000000', CORVIX_GUEST_PER_MINUTE: '1000000',
      CORVIX_MAX_CONNECTIONS_PER_NETWORK: '1000000', ...(env.CORVIX_UPSTREAM_BASE_URL ? {} : { CORVIX_USE_TEST_MODEL: '1' }), ...env },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  cleanups.push(() => child.kill('SIGTERM'));
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (l) => {
      const m = /^listening on (\S+)$/.exec(l);
      if (m) resolve(m[1]);
    });
    child.on('exit', (c) => reject(new Error(`corvix-service exited with ${c}`)));
  });
  return { url, child };
}

function rssKiB(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(m[1]);
}

function wrk(url) {
  const out = execFileSync('wrk', ['-t2', `-c${opts.connections}`, `-d${opts.duration}s`, '--latency', url], { encoding: 'utf8' });
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(out)[1]);
  const p99 = /99%\s+(\S+)/.exec(out)?.[1] ?? '?';
  return { rps, p99 };
}

async function benchRequests() {
  const svc = await startService({}, 'rps');
  const before = opts.before ? await startService({}, 'rps-before', { binary: opts.before }) : null;
  const runtime = await (await fetch(`${svc.url}/api/runtime`)).text();
  const root = path.join(work, 'nginx');
  execFileSync('mkdir', ['-p', `${root}/www`, `${root}/logs`, `${root}/tmp`]);
  writeFileSync(`${root}/www/runtime.json`, runtime);
  const port = await freePort();
  writeFileSync(
    `${root}/nginx.conf`,
    `worker_processes 1;
pid ${root}/nginx.pid;
error_log ${root}/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path ${root}/tmp; proxy_temp_path ${root}/tmp; fastcgi_temp_path ${root}/tmp;
  uwsgi_temp_path ${root}/tmp; scgi_temp_path ${root}/tmp;
  server {
    listen 127.0.0.1:${port};
    root ${root}/www;
    location / { default_type application/json; add_header Cache-Control no-store; }
  }
}
`,
  );
  const ng = spawn(opts.nginx, ['-p', root, '-c', `${root}/nginx.conf`, '-g', 'daemon off;'], { stdio: 'inherit' });
  cleanups.push(() => ng.kill('SIGTERM'));
  for (let i = 0; i < 50; i++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/runtime.json`)).ok) break;
    } catch {}
    await sleep(100);
  }
  // The sides alternate within each round, so a slow spell of the machine
  // touches both; one round swings by a fifth, the median of five much less.
  const rounds = { service: [], nginx: [], earlier: [] };
  for (let round = 0; round < Math.max(1, Number(opts.rounds)); round += 1) {
    rounds.service.push(wrk(`${svc.url}/api/runtime`));
    rounds.nginx.push(wrk(`http://127.0.0.1:${port}/runtime.json`));
    if (before) rounds.earlier.push(wrk(`${before.url}/api/runtime`));
  }
  ng.kill('SIGTERM');
  svc.child.kill('SIGTERM');
  before?.child.kill('SIGTERM');
  return {
    service: summary(rounds.service), nginx: summary(rounds.nginx), earlier: before ? summary(rounds.earlier) : null,
    ratios: rounds.service.map((r, i) => r.rps / rounds.nginx[i].rps), bytes: runtime.length,
  };
}

// The median round (by requests per second) and the spread of all rounds.
function summary(runs) {
  const sorted = [...runs].sort((a, b) => a.rps - b.rps);
  return { ...sorted[Math.floor(sorted.length / 2)], min: sorted[0].rps, max: sorted.at(-1).rps, rounds: runs.length };
}

const spread = (s) => (s.rounds > 1 ? `   (${s.rounds} rounds, ${s.min.toFixed(0)}-${s.max.toFixed(0)})` : '');

// Opens `count` chat streams with raw sockets (a long answer at a slow pace)
// and waits until each has its first packet.
async function benchStreams(count) {
  // The default connection cap is half the descriptor limit (the other half
  // is kept for upstream calls); the test model makes none, so the cap is set.
  const svc = await startService({ CORVIX_TEST_MODEL_INTERVAL_MS: '1000', CORVIX_MAX_CONNECTIONS: String(count + 64) }, 'streams');
  const { port } = new URL(svc.url);
  await fetch(`${svc.url}/api/runtime`);
  const pid = svc.child.pid;
  await sleep(300);
  const before = rssKiB(pid);
  const body = JSON.stringify({ model: 'ruva-v5', mode: 'agent', messages: [{ role: 'user', content: '[[long]]' }], stream: true });
  const request = `POST /api/chat HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const sockets = [];
  let open = 0;
  const started = Date.now();
  await new Promise((resolve, reject) => {
    let pending = count;
    const batch = 200;
    let next = 0;
    const openMore = () => {
      for (let k = 0; k < batch && next < count; k++, next++) {
        const s = net.connect(Number(port), '127.0.0.1', () => s.write(request));
        let seen = false;
        s.on('data', (d) => {
          if (!seen && d.toString().includes('event: meta')) {
            seen = true;
            open++;
            if (--pending === 0) resolve();
          }
        });
        s.on('error', (e) => reject(e));
        sockets.push(s);
      }
      if (next < count) setTimeout(openMore, 20);
    };
    openMore();
  });
  const openedIn = Date.now() - started;
  await sleep(1500);
  const during = rssKiB(pid);
  const alive = sockets.filter((s) => !s.destroyed).length;
  for (const s of sockets) s.destroy();
  svc.child.kill('SIGTERM');
  return { count, open, alive, openedIn, rssBefore: before, rssDuring: during, perStream: ((during - before) * 1024) / count };
}

// Time to first token and tokens per second of one answer of `tokens` pieces.
async function measureStream(url, init, isToken) {
  const t0 = performance.now();
  const res = await fetch(url, init);
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let first = 0;
  let count = 0;
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += decoder.decode(value, { stream: true });
    let cut;
    while ((cut = buffer.search(/\r?\n\r?\n/)) >= 0) {
      const packet = buffer.slice(0, cut);
      buffer = buffer.slice(cut).replace(/^\r?\n\r?\n/, '');
      if (isToken(packet)) {
        if (!first) first = performance.now() - t0;
        count++;
      }
    }
  }
  const total = performance.now() - t0;
  return { ttft: first, tokens: count, tps: count / ((total - first) / 1000 || 1), total };
}

async function benchProxy() {
  const upstream = await startOpenAIUpstream({ interval: 0 });
  cleanups.push(() => upstream.close());
  const svc = await startService(
    { CORVIX_UPSTREAM_BASE_URL: upstream.baseUrl, CORVIX_UPSTREAM_API_KEY: upstream.apiKey },
    'proxy',
  );
  const prompt = `[[long-${opts.tokens}]]`;
  const direct = [];
  const proxied = [];
  for (let i = 0; i < 5; i++) {
    direct.push(
      await measureStream(
        `${upstream.baseUrl}/chat/completions`,
        {
          method: 'POST',
          headers: { 'content-type': 'application/json', authorization: `Bearer ${upstream.apiKey}` },
          body: JSON.stringify({ model: 'x', stream: true, messages: [{ role: 'user', content: prompt }] }),
        },
        (p) => p.includes('"content":"word'),
      ),
    );
    proxied.push(
      await measureStream(
        `${svc.url}/api/chat`,
        { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ model: 'ruva-v5', messages: [{ role: 'user', content: prompt }], stream: true }) },
        (p) => p.startsWith('event: token'),
      ),
    );
  }
  svc.child.kill('SIGTERM');
  await upstream.close();
  const median = (xs, k) => xs.map((x) => x[k]).sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return {
    direct: { ttft: median(direct, 'ttft'), tps: median(direct, 'tps'), tokens: direct[0].tokens },
    proxied: { ttft: median(proxied, 'ttft'), tps: median(proxied, 'tps'), tokens: proxied[0].tokens },
  };
}

// The hostile load cases of tests/service/hostile/, each on a fresh service:
// resident memory before, after and at its peak, whether it still answers,
// and for the idle crowd how long another client waits. With --before, the
// earlier build runs each case beside this one.
async function benchLoadCases() {
  const cases = [
    {
      name: 'JSON 60,000 deep in analytics metadata',
      run: async (url) => {
        const body = deepJsonAttacks({ apiKey: '' })[0].body;
        const res = await fetch(`${url}/api/analytics/events`, { method: 'POST', headers: { 'content-type': 'application/json' }, body }).catch(() => null);
        return res ? `answered ${res.status}` : 'no answer';
      },
    },
    {
      name: '10,000 spellings of /robots.txt, 12 KB each',
      run: async (url) => {
        const paths = spellings(10_000);
        await inParallel(paths.length, 16, async (i) => {
          const res = await fetch(url + paths[i]).catch(() => null);
          if (res) await res.arrayBuffer();
        });
        return '';
      },
    },
    {
      name: 'chat body of {} pieces, 16 MB',
      run: async (url) => {
        const res = await fetch(`${url}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: emptyObjects(16 * 1024 * 1024) }).catch(() => null);
        return res ? `answered ${res.status}` : 'no answer';
      },
    },
    {
      name: '20 chat bodies of {} pieces, 9.5 MB, at once',
      run: async (url) => {
        const body = emptyObjects(9.5 * 1024 * 1024);
        const statuses = new Set();
        await inParallel(20, 20, async () => {
          const res = await fetch(`${url}/api/chat`, { method: 'POST', headers: { 'content-type': 'application/json' }, body }).catch(() => null);
          statuses.add(res ? res.status : 'none');
          if (res) await res.arrayBuffer();
        });
        return `answered ${[...statuses].join('/')}`;
      },
    },
    ...[['/api/chat', 10, 'guest chat bodies'], ['/api/v1/chat/completions', 4, 'keyless completion bodies']].map(([route, mib, what]) => ({
      name: `100 ${what} of ${mib} MiB − 1 byte, held open`,
      run: async (url) => {
        const held = await heldBodies(url, route, mib * 1024 * 1024, 100);
        const refused = held.filter((h) => h.status !== null);
        const statuses = [...new Set(refused.map((h) => h.status))].join('/');
        for (const h of held) h.socket.destroy();
        return `${refused.length} answered ${statuses || '-'}, ${held.length - refused.length} still read`;
      },
    })),
    {
      name: '486 bodies stalled after one byte from two addresses, 1,024 descriptors',
      prefix: ['prlimit', '--nofile=1024:1024', '--'],
      env: { CORVIX_MAX_CONNECTIONS_PER_NETWORK: '256' },
      run: async (url) => {
        const crowd = [
          ...(await stalledBodies(url, 243, { localAddress: '127.0.0.1' })),
          ...(await stalledBodies(url, 243, { localAddress: '127.0.0.2' })),
        ];
        const t0 = performance.now();
        const served = await answers(url, { localAddress: '127.0.0.3', timeout: 35_000 });
        const waited = performance.now() - t0;
        for (const s of crowd) s.destroy();
        return served ? `another client served in ${waited.toFixed(0)} ms` : 'another client not served in 35 s';
      },
    },
    {
      name: '1,100 idle connections, 1,024 descriptors',
      prefix: ['prlimit', '--nofile=1024:1024', '--'],
      run: async (url) => {
        const crowd = await idleConnections(url, 1100);
        const t0 = performance.now();
        const served = await answers(url, { localAddress: '127.0.0.2', timeout: 35_000 });
        const waited = performance.now() - t0;
        for (const s of crowd) s.destroy();
        return served ? `another client served in ${waited.toFixed(0)} ms` : 'another client not served in 35 s';
      },
    },
  ];
  const builds = [['this build', opts.service], ...(opts.before ? [['earlier build', opts.before]] : [])];
  console.log('4. hostile load cases: resident memory before -> after (peak), fresh service each');
  for (const c of cases) {
    console.log(`   ${c.name}`);
    for (const [label, binary] of builds) {
      const svc = await startService(c.env ?? {}, 'load', { binary, prefix: c.prefix });
      const pid = svc.child.pid;
      await fetch(`${svc.url}/api/runtime`);
      const before = memory(pid);
      const note = await c.run(svc.url);
      await sleep(300);
      const alive = await answers(svc.url);
      const running = svc.child.exitCode === null && svc.child.signalCode === null;
      const after = running ? memory(pid) : null;
      const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
      const figures = after
        ? `${mib(before.rss)} -> ${mib(after.rss)} (peak ${mib(after.peak)})`
        : `${mib(before.rss)} -> ended by ${svc.child.signalCode ?? `exit ${svc.child.exitCode}`}`;
      console.log(`     ${label.padEnd(14)} ${figures.padEnd(40)} ${alive ? 'up' : 'DOWN'}${note ? `, ${note}` : ''}`);
      svc.child.kill('SIGKILL');
    }
  }
  console.log('');
}

try {
  console.log('corvix-service benchmarks (loopback, 2 wrk threads, figures of this run)\n');
  if (sections.has(1)) {
    const r = await benchRequests();
    console.log(`1. GET /api/runtime vs nginx static file (${r.bytes} bytes, ${opts.connections} connections, ${opts.duration}s, median of ${r.service.rounds} alternating rounds)`);
    console.log(`   corvix-service  ${r.service.rps.toFixed(0).padStart(8)} req/s   p99 ${r.service.p99}${spread(r.service)}`);
    console.log(`   nginx           ${r.nginx.rps.toFixed(0).padStart(8)} req/s   p99 ${r.nginx.p99}${spread(r.nginx)}`);
    if (r.earlier) console.log(`   earlier build   ${r.earlier.rps.toFixed(0).padStart(8)} req/s   p99 ${r.earlier.p99}   ratio to nginx ${(r.earlier.rps / r.nginx.rps).toFixed(2)}`);
    console.log(`   ratio           ${(r.service.rps / r.nginx.rps).toFixed(2)} of the medians; per round ${r.ratios.map((x) => x.toFixed(2)).join(' ')}\n`);
    reportRow({
      bench: 'service', figure: 'GET /api/runtime', unit: 'req/s', value: r.service.rps, reference: r.nginx.rps,
      referenceLabel: 'nginx, same bytes', better: 'higher', goal: 1,
    });
  }

  if (sections.has(2)) {
    const s = await benchStreams(Number(opts.streams));
    console.log(`2. chat streams held open from the test model`);
    console.log(`   opened ${s.open}/${s.count} streams in ${s.openedIn} ms, ${s.alive} still open after 1.5 s`);
    console.log(`   service RSS ${(s.rssBefore / 1024).toFixed(1)} MiB idle -> ${(s.rssDuring / 1024).toFixed(1)} MiB with the streams`);
    console.log(`   memory per stream ${(s.perStream / 1024).toFixed(1)} KiB\n`);
    reportRow({
      bench: 'service', figure: `chat streams held open at once (${s.count} opened)`, unit: 'streams', value: s.alive, better: 'higher', goal: 10000,
    });
    reportRow({ bench: 'service', figure: 'service memory per open stream', unit: 'KiB', value: s.perStream / 1024, goal: 16 });
  }

  if (sections.has(3)) {
    const p = await benchProxy();
    console.log(`3. one answer of ${opts.tokens} pieces, median of 5 (fake upstream at full speed)`);
    console.log(`   upstream alone     first token ${p.direct.ttft.toFixed(1).padStart(7)} ms   ${p.direct.tps.toFixed(0).padStart(8)} tokens/s (${p.direct.tokens} tokens)`);
    console.log(`   through the proxy  first token ${p.proxied.ttft.toFixed(1).padStart(7)} ms   ${p.proxied.tps.toFixed(0).padStart(8)} tokens/s (${p.proxied.tokens} tokens)`);
    reportRow({
      bench: 'service', figure: 'proxied answer: first token', unit: 'ms', value: p.proxied.ttft, reference: p.direct.ttft, referenceLabel: 'upstream alone',
    });
    reportRow({
      bench: 'service', figure: 'proxied answer: tokens per second', unit: 'tokens/s', value: p.proxied.tps, reference: p.direct.tps,
      referenceLabel: 'upstream alone', better: 'higher',
    });
    console.log('');
  }

  if (sections.has(4)) await benchLoadCases();
} finally {
  for (const c of cleanups.reverse()) {
    try {
      await c();
    } catch {}
  }
  await sleep(200);
  rmSync(work, { recursive: true, force: true });
}
