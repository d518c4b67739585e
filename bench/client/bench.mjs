// Workspace client benchmarks, each measured side by side with a reference in
// the same run:
//   boot       navigation to __ruva5Diagnostics.booted and to the first paint,
//              with 30 stored chats of 100 messages against empty storage;
//   streaming  main-thread busy share and frame rate while a long reply
//              streams (default 20,000 tokens at 200 tokens/s) into the
//              client, against a reference page that rewrites the whole
//              reply text on every token; also with 30 long chats stored,
//              and for replies of other shapes: one paragraph without a line
//              break, text in a language written without spaces, and what
//              the renderer draws at most cost (fenced code, lists, tables,
//              links); and a 100,000-token plain reply whose busy share is
//              compared quarter by quarter (it must not grow with the text);
//   bundle     bytes of the client script, raw and Brotli-compressed.
//
//   node bench/client/bench.mjs [--site build/dev/site] [--config build/dev/generated/site-config.json]
//                               [--tokens 20000] [--rate 200] [--runs 5] [--only boot,stream,bundle]
//                               [--cases still,idle,reference,lines,referenceChats,linesChats,paragraph,noSpaces,rich,long]
//                               [--long-tokens 100000] [--long-rate 1000]
import { readFile } from 'node:fs/promises';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startStandIn } from '../../tests/support/standin.mjs';
import { WORKSPACE_ROUTES } from '../../tests/client/support/answers.mjs';
import { launchBrowser } from '../../tests/client/support/browser.mjs';
import { reportRow } from '../rows.mjs';

const { values: args } = parseArgs({
  options: {
    site: { type: 'string', default: 'build/dev/site' },
    config: { type: 'string', default: 'build/dev/generated/site-config.json' },
    tokens: { type: 'string', default: '20000' },
    rate: { type: 'string', default: '200' },
    runs: { type: 'string', default: '5' },
    only: { type: 'string', default: 'bundle,boot,stream' },
    cases: { type: 'string' },
    'long-tokens': { type: 'string', default: '100000' },
    'long-rate': { type: 'string', default: '1000' },
  },
});
const siteDir = path.resolve(args.site);
const config = JSON.parse(await readFile(args.config, 'utf8'));
const TOKENS = Number(args.tokens);
const RATE = Number(args.rate);
const RUNS = Number(args.runs);
const LONG_TOKENS = Number(args['long-tokens']);
const LONG_RATE = Number(args['long-rate']);
const only = new Set(args.only.split(','));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (n, digits = 1) => (Number.isFinite(n) ? n.toFixed(digits) : 'n/a');
const WORDS = 'the quick brown fox jumps over a lazy dog while planning research notes for tomorrow'.split(' ');
// Tokens of a language written without spaces, with its own punctuation.
const HAN_TOKENS = ['我们', '研究', '了', '这个', '问题', '的', '背景', '，', '并且', '整理', '出', '一份', '详细', '的', '报告', '。'];

// A reply in the forms the renderer draws at most cost, cut into word tokens.
const RICH_TOKENS = [
  'Here is the plan with a [reference](https://example.com/docs) first:\n\n',
  '1. Read the input\n2. Split the work into **steps**\n3. Check each step against the `notes`\n\n',
  '| step | owner | state |\n|---|---|---|\n| parse | core | done |\n| render | view | open |\n\n',
  '```js\nfunction total(rows) {\n  return rows.reduce((sum, row) => sum + row.value, 0);\n}\n```\n\n',
  '- a point with a [link](https://example.com/a)\n- another point with `code`\n\n',
].join('').split(/(?<=\s)/);

/** The text of token `n` of a reply of each shape. */
const SHAPES = {
  rich: (n) => RICH_TOKENS[n % RICH_TOKENS.length],
  // a line break every 40 words
  lines: (n) => (n % 40 === 39 ? `${WORDS[n % WORDS.length]}\n` : `${WORDS[n % WORDS.length]} `),
  paragraph: (n) => `${WORDS[n % WORDS.length]} `,
  'no spaces': (n) => HAN_TOKENS[n % HAN_TOKENS.length],
};

/** 30 chats of 100 messages, each message a few hundred characters, the newest open. */
function seedChats() {
  const chats = [];
  const now = Date.now();
  for (let c = 0; c < 30; c += 1) {
    const messages = [];
    for (let m = 0; m < 100; m += 1) {
      const user = m % 2 === 0;
      const text = Array.from({ length: user ? 20 : 90 }, (_, i) => WORDS[(c + m + i) % WORDS.length]).join(' ');
      messages.push(
        user
          ? { id: `msg-${c}-${m}`, role: 'user', content: text, attachments: [] }
          : { id: `msg-${c}-${m}`, role: 'assistant', content: text, model: 'ruva-v5', mode: 'agent', lifecycle: { status: 'complete', label: 'Complete' }, artifact: null, feedback: '' },
      );
    }
    chats.push({ id: `chat-${(now - c).toString(36)}-bench`, title: `Chat ${c}`, pinned: false, archived: false, createdAt: now - c, updatedAt: now - c, messages });
  }
  return chats;
}

// Boot timing: the diagnostics object is watched from before any page script.
const WATCH_BOOT = `
  (() => {
    let current;
    window.__bootMarks = {};
    const watch = (target) => new Proxy(target, {
      set(obj, key, value) {
        if (key === 'booted' && value === true && !window.__bootMarks.booted) window.__bootMarks.booted = performance.now();
        obj[key] = value;
        return true;
      },
    });
    Object.defineProperty(window, '__ruva5Diagnostics', {
      configurable: true,
      get: () => current,
      set: (value) => { current = value && typeof value === 'object' ? watch(value) : value; },
    });
  })();`;

async function seed(context, origin, chats) {
  const page = await context.newPage();
  await page.goto(`${origin}/robots.txt`);
  await page.evaluate(
    ({ prefix, chats: list }) => {
      localStorage.clear();
      if (list) {
        localStorage.setItem(`${prefix}.chats`, JSON.stringify(list));
        localStorage.setItem(`${prefix}.currentChat`, list[0].id);
      }
    },
    { prefix: config.storageKeyPrefix, chats },
  );
  const chars = await page.evaluate(() => Object.keys(localStorage).reduce((n, k) => n + localStorage.getItem(k).length, 0));
  await page.close();
  return chars;
}

async function bootOnce(browser, origin, chats) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.route('**/assets/analytics.js', (r) => r.fulfill({ contentType: 'text/javascript', body: '' }));
  const storedChars = await seed(context, origin, chats);
  await context.addInitScript(WATCH_BOOT);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.__bootMarks.booted && performance.getEntriesByName('first-contentful-paint').length);
  const marks = await page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    const rect = document.querySelector('#composer').getBoundingClientRect();
    return {
      booted: window.__bootMarks.booted - nav.startTime,
      paint: paint.startTime - nav.startTime,
      composerShown: rect.height > 0 && rect.bottom <= innerHeight,
      messages: document.querySelectorAll('.message').length,
    };
  });
  await context.close();
  return { ...marks, storedChars };
}

async function benchBoot(browser, origin) {
  console.log('\nBoot (median of %d runs; navigation start to mark, ms)', RUNS);
  const chats = seedChats();
  const rows = [];
  for (const [name, data] of [['empty storage (reference)', null], ['30 chats x 100 messages', chats]]) {
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await bootOnce(browser, origin, data));
    rows.push({ name, booted: median(runs.map((r) => r.booted)), paint: median(runs.map((r) => r.paint)), ...runs[0] });
  }
  reportRow({
    bench: 'client', figure: 'boot with 30 chats x 100 messages stored: navigation to booted', unit: 'ms', value: rows[1].booted,
    reference: rows[0].booted, referenceLabel: 'empty storage',
  });
  console.log('  %s | %s | %s | %s | %s', 'case'.padEnd(28), 'booted'.padStart(7), 'paint'.padStart(7), 'stored chars'.padStart(12), 'drawn messages');
  for (const r of rows) {
    console.log('  %s | %s | %s | %s | %d%s', r.name.padEnd(28), fmt(r.booted).padStart(7), fmt(r.paint).padStart(7), String(r.storedChars).padStart(12), r.messages, r.composerShown ? '' : ' (composer not in view!)');
  }
}

// Streaming -------------------------------------------------------------------

/** A chat answer of `tokens` tokens of a shape at `rate` per second, sent in 50 ms bursts. */
function pacedStream(token, tokens = TOKENS, rate = RATE) {
  const TOKENS = tokens;
  return (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
    const perBurst = Math.max(1, Math.round(rate / 20));
    let sent = 0;
    const timer = setInterval(() => {
      if (res.destroyed) return clearInterval(timer);
      let chunk = '';
      for (let i = 0; i < perBurst && sent < TOKENS; i += 1, sent += 1) {
        chunk += `event: token\ndata: ${JSON.stringify(token(sent))}\n\n`;
      }
      res.write(chunk);
      if (sent >= TOKENS) {
        clearInterval(timer);
        res.end();
      }
    }, 50);
  };
}

/** The reference: the same page and styles, but the whole text is rewritten on every token. */
const REFERENCE_STREAM = `
  window.__runReference = async () => {
    const area = document.querySelector('#messages');
    let list = area.querySelector('.message-list');
    if (!list) {
      list = document.createElement('div');
      list.className = 'message-list';
      area.prepend(list);
    }
    area.classList.add('has-chat');
    document.querySelector('.app-shell').classList.add('chat-started');
    const article = document.createElement('article');
    article.className = 'message assistant';
    article.innerHTML = '<div class="message-avatar"></div><div class="message-bubble"><p class="message-text"></p></div>';
    list.append(article);
    const p = article.querySelector('.message-text');
    const response = await fetch('/api/chat', { method: 'POST', body: '{}' });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let buffer = '';
    let text = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let cut;
      while ((cut = buffer.indexOf('\\n\\n')) !== -1) {
        const packet = buffer.slice(0, cut);
        buffer = buffer.slice(cut + 2);
        const data = packet.split('\\n').find((l) => l.startsWith('data:'));
        text += JSON.parse(data.slice(5));
        p.textContent = text;
        area.scrollTop = area.scrollHeight;
      }
    }
  };`;

// The idle page is watched this long, once its plan meter has stopped breathing.
const IDLE_MS = 15000;

const FRAME_COUNTER = `
  window.__frames = [];
  window.__countFrames = () => { const loop = (t) => { window.__frames.push(t); requestAnimationFrame(loop); }; requestAnimationFrame(loop); };`;

async function streamOnce(browser, server, { chats, reference, shape = 'lines', tokens = TOKENS, rate = RATE, quarters = false }) {
  server.route('POST /api/chat', pacedStream(SHAPES[shape], tokens, rate));
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.route('**/assets/analytics.js', (r) => r.fulfill({ contentType: 'text/javascript', body: '' }));
  await seed(context, server.origin, chats);
  await context.addInitScript(FRAME_COUNTER);
  if (reference) await context.addInitScript(REFERENCE_STREAM);
  const page = await context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.__ruva5Diagnostics && window.__ruva5Diagnostics.booted);
  await page.waitForTimeout(500);
  if (reference === 'idle' || reference === 'still') {
    // An idle page is one whose breathing has ended (a page that never stops
    // is measured as it is after 20 s).
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'), null, { timeout: 20000 }).catch(() => {});
  }
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  // The frame counter asks for every frame itself, so the idle page's own
  // cost is measured without it.
  if (reference !== 'still') await page.evaluate(() => window.__countFrames());
  const before = await metric();
  const started = Date.now();
  if (reference === 'idle' || reference === 'still') {
    await page.waitForTimeout(IDLE_MS);
  } else if (reference) {
    // The reference falls further behind as the text grows; it is measured
    // over the stream's own duration and reports how far it got by then.
    page.evaluate(() => window.__runReference()).catch(() => {});
    await page.waitForTimeout((TOKENS / RATE) * 1000 + 2000);
  } else {
    await page.fill('#prompt', 'Write a very long answer');
    await page.press('#prompt', 'Enter');
    // The busy share of each quarter of the stream's expected duration.
    if (quarters) {
      const quarter = (tokens / rate) * 250;
      let last = await metric();
      const shares = [];
      for (let q = 0; q < 3; q += 1) {
        await page.waitForTimeout(quarter);
        const now = await metric();
        shares.push((now.TaskDuration - last.TaskDuration) / (now.Timestamp - last.Timestamp));
        last = now;
      }
      quarters = { shares, last };
    }
    await page.waitForFunction(() => {
      const last = [...document.querySelectorAll('.message.assistant')].pop();
      return last && last.dataset.lifecycleStatus === 'complete';
    }, null, { timeout: 0, polling: 500 });
    if (quarters) {
      const now = await metric();
      quarters.shares.push((now.TaskDuration - quarters.last.TaskDuration) / (now.Timestamp - quarters.last.Timestamp));
      quarters = quarters.shares;
    }
  }
  const wall = (Date.now() - started) / 1000;
  const after = await metric();
  const fps = (await page.evaluate(() => window.__frames.length)) / wall;
  const textLength = await page.evaluate(() => [...document.querySelectorAll('.message-text')].pop()?.textContent.length || 0);
  await context.close();
  const span = after.Timestamp - before.Timestamp;
  const share = (name) => (after[name] - before[name]) / span;
  return { busy: share('TaskDuration'), layout: share('LayoutDuration'), style: share('RecalcStyleDuration'), script: share('ScriptDuration'), fps, wall, textLength, quarters };
}

async function benchStream(browser, server) {
  console.log('\nStreaming %d tokens at %d tokens/s, shares of wall time on the main thread:', TOKENS, RATE);
  console.log('  busy = time in tasks; layout, style and script are parts of it; the idle page is the floor;');
  console.log('  the reference is measured over the stream\'s duration, "chars" is how much text it had drawn by then');
  const chats = seedChats();
  console.log('  %s | %s | %s | %s | %s | %s | %s | %s', 'case'.padEnd(40), 'busy %'.padStart(6), 'layout'.padStart(6), 'style'.padStart(6), 'script'.padStart(6), 'fps'.padStart(5), 'sec'.padStart(5), 'chars');
  const results = {};
  for (const [key, name, options] of [
    ['still', 'idle page, no frame counter', { chats: null, reference: 'still' }],
    ['idle', 'idle page, nothing streaming (floor)', { chats: null, reference: 'idle' }],
    ['reference', 'reference: rewrite whole text per token', { chats: null, reference: true }],
    ['lines', 'client: one append per frame, lines sealed', { chats: null, reference: false }],
    ['referenceChats', 'reference, 30 long chats stored', { chats, reference: true }],
    ['linesChats', 'client, 30 long chats stored', { chats, reference: false }],
    ['paragraph', 'client: one paragraph, no line break', { chats: null, reference: false, shape: 'paragraph' }],
    ['noSpaces', 'client: text without spaces, no line break', { chats: null, reference: false, shape: 'no spaces' }],
    ['rich', 'client: code, lists, tables and links', { chats: null, reference: false, shape: 'rich' }],
    ['long', `client: ${LONG_TOKENS} tokens at ${LONG_RATE}/s, plain`,
      { chats: null, reference: false, tokens: LONG_TOKENS, rate: LONG_RATE, quarters: true }],
  ]) {
    if (args.cases && !args.cases.split(',').includes(key)) continue;
    const r = await streamOnce(browser, server, options);
    results[key] = r;
    const pct = (x) => fmt(x * 100).padStart(6);
    console.log('  %s | %s | %s | %s | %s | %s | %s | %d', name.padEnd(40), pct(r.busy), pct(r.layout), pct(r.style), pct(r.script), fmt(r.fps).padStart(5), fmt(r.wall).padStart(5), r.textLength);
  }
  if (results.still) {
    reportRow({
      bench: 'client', figure: 'idle page: main thread busy', unit: '%', value: results.still.busy * 100, goal: 1, goalOf: 'value',
    });
  }
  if (results.long?.quarters) {
    const [first, , , last] = results.long.quarters;
    console.log('  long reply, busy share by quarter: %s', results.long.quarters.map((x) => `${fmt(x * 100)} %`).join(', '));
    reportRow({
      bench: 'client', figure: `${LONG_TOKENS} tokens at ${LONG_RATE}/s, plain: busy share, last quarter`, unit: '%', value: last * 100,
      reference: first * 100, referenceLabel: 'first quarter', goal: 1.2,
    });
  }
  for (const [key, label] of [['lines', 'reply with line breaks'], ['linesChats', 'reply with line breaks, 30 long chats stored'],
    ['paragraph', 'reply without a line break'], ['noSpaces', 'reply without spaces or line breaks'],
    ['rich', 'code, lists, tables and links']]) {
    const r = results[key];
    if (!r) continue;
    const reference = key === 'linesChats' ? results.referenceChats : results.reference;
    reportRow({
      bench: 'client', figure: `${TOKENS} tokens at ${RATE}/s, ${label}: main thread busy`, unit: '%', value: r.busy * 100,
      reference: reference ? reference.busy * 100 : null, referenceLabel: 'rewriting the whole text per token', goal: 25, goalOf: 'value',
    });
    reportRow({
      bench: 'client', figure: `${TOKENS} tokens at ${RATE}/s, ${label}: frame rate`, unit: 'fps', value: r.fps,
      reference: results.idle ? results.idle.fps : null, referenceLabel: 'idle page', better: 'higher', goal: 55, goalOf: 'value',
    });
  }
}

async function benchBundle() {
  const script = await readFile(path.join(siteDir, 'assets', 'app.js'));
  const brotli = brotliCompressSync(script, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: script.length } });
  const styles = await readFile(path.join(siteDir, 'assets', 'styles.css'));
  const stylesBrotli = brotliCompressSync(styles, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } });
  console.log('\nBundle (bytes)');
  console.log('  client script   raw %d   brotli %d', script.length, brotli.length);
  console.log('  style sheet     raw %d   brotli %d   (for comparison)', styles.length, stylesBrotli.length);
  reportRow({ bench: 'client', figure: 'client script, Brotli (quality 11)', unit: 'bytes', value: brotli.length });
}

const server = await startStandIn({ siteDir, routes: WORKSPACE_ROUTES });
const browser = await launchBrowser();
try {
  if (only.has('bundle')) await benchBundle();
  if (only.has('boot')) await benchBoot(browser, server.origin);
  if (only.has('stream')) await benchStream(browser, server);
} finally {
  await browser.close();
  await server.close();
}
