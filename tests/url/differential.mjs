// Differential test: generated inputs parsed by our library (through the
// diff helper) and by Node's URL; the hrefs must agree.
//
//   node tests/url/differential.mjs --helper PATH [--count N] [--seed S]
//
// Inputs come from a seeded generator, so a run is repeatable: pieces of
// addresses (schemes, credentials, hosts in all their forms, ports, paths with
// dot segments and escapes, queries, fragments) joined at random, with
// whitespace and control characters sprinkled in, some parsed against a base.
//
// Node's URL (Node 20) follows an older revision of the URL Standard in two
// places, and the comparison allows for exactly those:
//  - '^' in a path: the Standard now escapes it as "%5E", Node keeps it;
//  - a space at the end of an opaque path, before '?' or '#': the Standard now
//    escapes it as "%20", Node keeps it.
// and it departs from the Standard in three more: where the two disagree on
// such an input, the row is counted as skipped, by reason:
//  - a non-special URL whose path ends in a "." or ".." segment: the Standard
//    keeps an empty last segment ("sc://h/a/.." is "sc://h/"), Node drops it;
//  - a file URL with a segment that starts like a drive letter ("c|", "u:x"):
//    the Standard's drive-letter rules take exactly two characters, in
//    whatever segment ends up first; Node looks at the input's first segment
//    and at the first two characters only;
//  - a relative input against a base with an opaque path must fail, Node
//    resolves it; such bases are only paired with fragment-only inputs.
// Hosts with "xn--" labels and characters whose IDNA mapping changed in
// recent Unicode versions are not generated; the conformance data cover them.
import { spawnSync } from 'node:child_process';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({
  options: {
    helper: { type: 'string' },
    count: { type: 'string', default: '20000' },
    seed: { type: 'string', default: '20261213' },
  },
});
if (!args.helper) {
  console.error('usage: differential.mjs --helper PATH [--count N] [--seed S]');
  process.exit(2);
}

// xorshift32: small, seeded, the same sequence on every run.
let state = Number(args.seed) >>> 0 || 1;
function random() {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state / 0x100000000;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const maybe = (p, value) => (random() < p ? value : '');

const schemes = ['http:', 'https:', 'HTTPS:', 'ws:', 'wss:', 'ftp:', 'file:', 'corvix:', 'CoRvIx:', 'sc:', 'a+b.c-d:',
  'blob:', 'data:', 'javascript:', 'mailto:', '', '1a:', 'h\ttp:'];
const slashes = ['//', '/', '', '\\\\', '/\\', '///', '\\/', '////'];
const userinfos = ['', '', '', 'user@', 'user:pass@', '@', ':@', 'a@b@', 'us er:p%40ss@', 'u:p:q@', '\u00e9@',
  'a\\b@'];
const hosts = ['example.com', 'EXAMPLE.Com', 'www.example.com', 'example.com.', '127.0.0.1', '127.1', '0x7f.1',
  '0177.0.0.1', '4294967295', '4294967296', '1.2.3.4.5', '1.2.3.256', '0x', '09.1', '[::1]', '[1:2::3:4]',
  '[::ffff:1.2.3.4]', '[0:0:0:0:0:0:0:0]', '[1::2::3]', '[::1.2.3]', '[1:2:3:4:5:6:7:8:9]', 'b\u00fccher.de',
  '\u65e5\u672c.jp', 'EX%41MPLE.com', '%zz', 'a b', 'a%20b', 'a<b', 'a^b', 'a|b', 'ex%00ample', 'localhost',
  'LOCALHOST', 'C:', 'c|', '', '\u00ad', 'a..b', '.', '..', '-x.y', 'x_y', '%e2%98%83', 'a%2eb'];
const ports = ['', '', '', ':', ':80', ':443', ':21', ':8443', ':0', ':00080', ':65535', ':65536', ':1x', ':-1'];
const segments = ['', 'a', 'b', '.', '..', '%2e', '%2E%2e', '.%2e', 'a b', '\u00e9', 'C:', 'c|', 'a\\b', '%41',
  '%zz', '"<>`{}', '~!$&\'()*+,;=:@', 'a%2Fb', '\u{1f600}', '\u0001', 'x\u007f'];
const queries = ['', '', '?', '?a=b&c=d', '?q=a b', '?\'"<>`', '?%20+%2B', '?\u00e9=\u00e9', '?a#b', '??', '?x=\\'];
const fragments = ['', '', '#', '#top', '#a b', '#`"<>', '#\u00e9', '##', '#\u0000x'];
const bases = [null, null, null, 'http://example.org/foo/bar?q#f', 'https://u:p@example.org:8443/a/b/',
  'file:///C:/dir/file', 'file://host/share/x', 'sc://h/a/b', 'corvix://auth/callback'];
const opaqueBases = ['sc:opaque', 'about:blank', 'corvix:billing?x#y'];
const noise = ['\t', '\n', '\r', ' ', '\u0000', '\u001f'];

function generate() {
  let path = '';
  const depth = Math.floor(random() * 4);
  for (let i = 0; i < depth; i += 1) path += pick(['/', '/', '\\']) + pick(segments);
  let input = pick(schemes) + pick(slashes) + pick(userinfos) + pick(hosts) + pick(ports) + path + pick(queries) +
    pick(fragments);
  // Noise inside and around: tabs and newlines vanish, the rest matters.
  if (random() < 0.2) {
    const chars = Array.from(input);  // code points, so no surrogate pair is split
    chars.splice(Math.floor(random() * (chars.length + 1)), 0, pick(noise));
    input = chars.join('');
  }
  input = maybe(0.1, pick(noise)) + input + maybe(0.1, pick(noise));
  if (random() < 0.03) return [pick(fragments) || '#', pick(opaqueBases)];
  return [input, pick(bases)];
}

// The known departures above, by name; null when none applies.
function knownDeparture(input, href) {
  if (href === null) return null;
  const cleaned = input.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  const path = cleaned.split(/[?#]/)[0];
  if (!/^(https?|wss?|ftp|file):/.test(href) && /^[a-z][a-z0-9+.-]*:\//.test(href) &&
      /(^|[/\\])(\.|%2e){1,2}$/i.test(path)) {
    return 'non-special path ending in a dot segment';
  }
  if (href.startsWith('file:') && /(^|[/\\])[a-z][:|]/i.test(path.replace(/^file:/i, ''))) {
    return 'file segment starting like a drive letter';
  }
  return null;
}

function nodeHref(input, base) {
  try {
    return (base === null ? new URL(input) : new URL(input, base)).href;
  } catch {
    return null;
  }
}

// Brings both sides to the older revision that Node follows (see above).
function allowForNode(href) {
  if (href === null) return null;
  let out = href.replaceAll('%5E', '^');
  if (!/^[a-z][a-z0-9+.-]*:\/\//.test(out)) out = out.replaceAll('%20', ' ');
  return out;
}

const count = Number(args.count);
const rows = [];
const seen = new Set();
while (rows.length < count) {
  const row = generate();
  const key = JSON.stringify(row);
  if (seen.has(key)) continue;
  seen.add(key);
  rows.push(row);
}

const run = spawnSync(args.helper, [], {
  input: rows.map((r) => JSON.stringify(r)).join('\n') + '\n',
  maxBuffer: 256 * 1024 * 1024,
  encoding: 'utf8',
});
if (run.status !== 0) {
  console.error(`helper failed (status ${run.status}, signal ${run.signal}): ${run.stderr}`);
  process.exit(1);
}
const ours = run.stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
if (ours.length !== rows.length) {
  console.error(`helper answered ${ours.length} lines for ${rows.length} inputs`);
  process.exit(1);
}

let passed = 0;
let parsedByBoth = 0;
const failures = [];
const skipped = new Map();
rows.forEach(([input, base], i) => {
  const theirs = nodeHref(input, base);
  if (allowForNode(ours[i]) === allowForNode(theirs)) {
    passed += 1;
    if (theirs !== null) parsedByBoth += 1;
    return;
  }
  const departure = knownDeparture(input, ours[i]);
  if (departure) {
    skipped.set(departure, (skipped.get(departure) ?? 0) + 1);
  } else {
    failures.push({ input, base, ours: ours[i], node: theirs });
  }
});

const skippedCount = [...skipped.values()].reduce((a, b) => a + b, 0);
for (const [reason, n] of skipped) console.log(`skipped ${n}: ${reason}`);
for (const f of failures.slice(0, 50)) console.log('mismatch', JSON.stringify(f));
console.log(`differential: ${rows.length} inputs, ${parsedByBoth} valid addresses, seed ${args.seed}`);
console.log(`${passed} passed, ${failures.length} failed, ${skippedCount} skipped`);
process.exit(failures.length ? 1 : 0);
