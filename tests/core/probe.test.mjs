// Drives corvix-probe (linked with the fixture site of fixtures/site) over the
// edge cases of the workspace address, deep links, the bridge command and its
// permissions, the site lookup and the hand-off frame.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const probe = process.env.CORVIX_PROBE && path.resolve(process.env.CORVIX_PROBE);
const fixtureSite = process.env.CORVIX_FIXTURE_SITE;
const config = JSON.parse(readFileSync(process.env.CORVIX_SITE_CONFIG, 'utf8'));
if (!probe || !fixtureSite) throw new Error('CORVIX_PROBE and CORVIX_FIXTURE_SITE must be set');

const origin = config.origin;
const port = new URL(origin).port ? `:${new URL(origin).port}` : '';
const apex = config.apexHost;
const www = config.wwwHost;

function run(args, { env = {}, input, cwd } = {}) {
  const environment = { ...process.env, ...env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete environment[name];
  const result = spawnSync(probe, args, { env: environment, input, cwd, maxBuffer: 64 << 20 });
  assert.equal(result.error, undefined);
  return { status: result.status, stdout: result.stdout, text: result.stdout.toString('utf8'), stderr: result.stderr.toString() };
}

// Runs the probe with arguments given as raw bytes through the shell's printf
// (Node can only pass valid UTF-8 as arguments).
function runBytes(command, printfFormat) {
  const result = spawnSync('/bin/sh', ['-c', `exec "$PROBE" ${command} "$(printf '${printfFormat}')"`], {
    env: { ...process.env, PROBE: probe },
  });
  return { status: result.status, text: result.stdout.toString('utf8') };
}

function expectLine(args, line, status, options) {
  const result = run(args, options);
  assert.equal(result.text, line === null ? '' : `${line}\n`, `output of ${JSON.stringify(args)}`);
  assert.equal(result.status, status, `status of ${JSON.stringify(args)}`);
}

describe('url', () => {
  const rows = [
    [['https://EXAMPLE.com/a b'], 'https://example.com/a%20b', 0],
    [['../c?d#e', 'https://example.com/a/b'], 'https://example.com/c?d#e', 0],
    [['corvix://auth/callback?code=1'], 'corvix://auth/callback?code=1', 0],
    [['/relative'], 'failure', 1],
    [['x', 'not a base'], 'failure', 1],
    [[''], 'failure', 1],
  ];
  for (const [args, line, status] of rows) test(JSON.stringify(args), () => expectLine(['url', ...args], line, status));
});

describe('workspace-address', () => {
  const fallback = `${origin}/?surface=desktop`;
  const rows = [
    [undefined, fallback],
    ['', fallback],
    ['nonsense', fallback],
    [`http://${apex}/`, fallback],
    [`https://${apex}./`, fallback],
    ['https://example.com/', fallback],
    [`https://${apex.toUpperCase()}/x`, `https://${apex}/x?surface=desktop`],
    [`https://${www}/chat?x=1&surface=web#top`, `https://${www}/chat?x=1&surface=desktop#top`],
    [`https://${apex}/?surface=a&surf%61ce=b&flag&v=a%20b&surface=desktop`, `https://${apex}/?flag=&v=a+b&surface=desktop`],
    [`https://u:p@${apex}:9443/`, `https://u:p@${apex}:9443/?surface=desktop`],
  ];
  for (const [value, line] of rows) {
    test(String(value), () => expectLine(['workspace-address'], line, 0, { env: { CORVIX_DESKTOP_URL: value } }));
  }
  test('invalid UTF-8 counts as unset', () => {
    const result = spawnSync('/bin/sh', ['-c', `CORVIX_DESKTOP_URL="$(printf 'https://${apex}/\\377')" exec "$PROBE" workspace-address`], {
      env: { ...process.env, PROBE: probe },
    });
    assert.equal(result.stdout.toString(), `${fallback}\n`);
  });
});

describe('route', () => {
  const billing = `${origin}/?surface=desktop&billing_return=1`;
  const signIn = `${origin}/desktop/auth/callback/?surface=desktop`;
  const rows = [
    ['corvix://billing/success?checkout_id=ch_1&order_id=o_9&utm_source=mail', `${billing}&checkout_id=ch_1&order_id=o_9`],
    ['corvix://auth/callback?return_to=%2Fchat%3Fsurface%3Ddesktop&state=x&code=abc', `${signIn}&return_to=%2Fchat%3Fsurface%3Ddesktop&code=abc`],
    ['corvix://auth/callback', signIn],
    ['CORVIX://billing/success', billing],
    ['corvix://auth/callback?c%6Fde=1&Code=2', `${signIn}&code=1`],
    ['corvix://auth/callback?return_to=/a b', `${signIn}&return_to=%2Fa+b`],
    ['corvix://billing:1/success#frag', billing],
    ['corvix://billing/success/', null],
    ['corvix://Billing/success', null],
    ['corvix:billing/success', null],
    [`${origin}/`, null],
    ['/usr/bin/corvix', null],
  ];
  for (const [link, target] of rows) test(link, () => expectLine(['route', link], target, target === null ? 1 : 0));
  test('invalid UTF-8 is never a link', () => {
    assert.deepEqual(runBytes('route', 'corvix://billing/success?x=\\377'), { status: 1, text: '' });
  });
  test('a very long link', () => {
    const code = 'c'.repeat(100_000);
    expectLine(['route', `corvix://auth/callback?code=${code}`], `${signIn}&code=${code}`, 0);
  });
});

describe('open-check', () => {
  const rows = [
    ['https://example.com/a b', 'ok https://example.com/a%20b', 0],
    ['HTTPS://example.com', 'ok https://example.com/', 0],
    ['http://example.com/', 'ok http://example.com/', 0],
    ['mailto:a@example.com', 'Only web URLs can be opened externally.', 1],
    ['file:///etc/passwd', 'Only web URLs can be opened externally.', 1],
    ['/pricing/', 'Invalid URL.', 1],
    ['', 'Invalid URL.', 1],
  ];
  for (const [address, line, status] of rows) test(JSON.stringify(address), () => expectLine(['open-check', address], line, status));
});

describe('acl', () => {
  const refused = (command) => `Command ${command} not allowed by ACL`;
  const rows = [
    [`${origin}/`, 'open_external', 'allowed', 0],
    [`${config.wwwOrigin}/chat?x=1`, 'open_external', 'allowed', 0],
    [`${origin}/`, 'window.is_maximized', 'allowed', 0],
    [`${origin}/`, 'deep_link.get_current', 'allowed', 0],
    [`http://${apex}${port}/`, 'open_external', refused('open_external'), 1],
    ['https://example.com/', 'open_external', refused('open_external'), 1],
    ['https://example.com/', 'window.is_maximized', refused('window.is_maximized'), 1],
    ['https://example.com/', 'deep_link.get_current', refused('deep_link.get_current'), 1],
    [`https://${apex}:1/`, 'open_external', refused('open_external'), 1],
    [`${origin}/`, 'window.close', refused('window.close'), 1],
    [`${origin}/`, 'no_such_command', refused('no_such_command'), 1],
  ];
  for (const [page, command, line, status] of rows) test(`${page} ${command}`, () => expectLine(['acl', page, command], line, status));
});

describe('lookup', () => {
  const fixture = (key) => readFileSync(path.join(fixtureSite, key));
  const rows = [
    ['/', '/index.html', 'text/html'],
    ['', '/index.html', 'text/html'],
    ['/pricing', '/pricing/index.html', 'text/html'],
    ['/pricing/', '/pricing/index.html', 'text/html'],
    ['/pricing/index.html', '/pricing/index.html', 'text/html'],
    ['/pri%63ing/', '/pricing/index.html', 'text/html'],
    ['/vs/glm-5-2', '/vs/glm-5-2/index.html', 'text/html'],
    ['/nope', '/index.html', 'text/html'],
    ['/Pricing/', '/index.html', 'text/html'],
    ['/css', '/index.html', 'text/html'],
    ['/assets/app.js', '/assets/app.js', 'text/javascript'],
    ['/assets/app.free-quota.js', '/assets/app.free-quota.js', 'text/javascript'],
    ['/assets/orb.svg', '/assets/orb.svg', 'image/svg+xml'],
    ['/assets/styles.css', '/assets/styles.css', 'text/css'],
    ['/assets/ruva-gallery/ruva5-inner-demo.png', '/assets/ruva-gallery/ruva5-inner-demo.png', 'image/png'],
    ['/assets/ruva-story/clip.webm', '/assets/ruva-story/clip.webm', 'video/webm'],
    ['/robots.txt', '/robots.txt', 'text/plain'],
    ['/sitemap.xml', '/sitemap.xml', 'text/xml'],
    ['/site.webmanifest', '/site.webmanifest', 'text/html'],
    ['/404.html', '/404.html', 'text/html'],
    // Hostile paths stay inside the table.
    ['/../index.html', '/index.html', 'text/html'],
    ['/%2e%2e/%2e%2e/etc/passwd', '/index.html', 'text/html'],
    ['/assets\\..\\..\\robots.txt', '/index.html', 'text/html'],
    ['/assets\\app.js', '/assets/app.js', 'text/javascript'],
    ['/robots.txt%00.png', '/index.html', 'text/html'],
    ['/' + 'a/'.repeat(50_000), '/index.html', 'text/html'],
  ];
  for (const [request, key, type] of rows) {
    test(JSON.stringify(request.slice(0, 60)), () => {
      expectLine(['lookup', request], `${key}\t${type}\t${fixture(key).length}`, 0);
      const body = run(['lookup', '--body', request]);
      assert.equal(body.status, 0);
      assert.ok(body.stdout.equals(fixture(key)), 'body bytes');
    });
  }
  test('the three client names answer the same bytes', () => {
    const names = ['/assets/app.js', '/assets/app.free-quota.js', '/assets/app.plan-or-login.js'];
    const bodies = names.map((name) => run(['lookup', name, '--body']).stdout);
    assert.ok(bodies.every((body) => body.equals(bodies[0])));
  });
  test('invalid UTF-8 in the path', () => {
    assert.equal(runBytes('lookup', '/\\377\\376').status, 0);
  });
});

describe('hand-off frame', () => {
  const decode = (input) => run(['handoff-decode'], { input });

  test('encode then decode', () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'corvix-probe-'));
    try {
      const encoded = run(['handoff-encode', '/usr/bin/corvix', 'corvix://auth/callback?code=1'], { cwd: dir });
      assert.equal(encoded.status, 0);
      assert.ok(encoded.stdout.equals(Buffer.from(`1542\n${dir}|/usr/bin/corvix|corvix://auth/callback?code=1\0`)));
      const decoded = decode(encoded.stdout);
      assert.equal(decoded.status, 0);
      assert.equal(decoded.text, `${dir}\n/usr/bin/corvix\ncorvix://auth/callback?code=1\n`);
    } finally {
      rmSync(dir, { recursive: true });
    }
  });

  const rows = [
    ['arguments holding "|" arrive split', Buffer.from('1542\n/w|/usr/bin/corvix|a|b\0'), 0, '/w\n/usr/bin/corvix\na\nb\n'],
    ['unterminated data is read to its end', Buffer.from('1542\n/w|x'), 0, '/w\nx\n'],
    ['bytes after the NUL are not read', Buffer.from('1542\n/w|x\0|y'), 0, '/w\nx\n'],
    ['invalid UTF-8 becomes U+FFFD', Buffer.from([...Buffer.from('1542\n/w|'), 0xff, 0x41, 0]), 0, '/w\n\uFFFDA\n'],
    ['empty data', Buffer.from('1542\n'), 0, '\n'],
    ['another tag is answered and ignored', Buffer.from('1543\n/w|corvix://billing/success\0'), 0, ''],
    ['tag 1541 too', Buffer.from('1541\n/w|x\0'), 0, ''],
    ['untagged', Buffer.from('/w|x\0'), 1, ''],
    ['empty input', Buffer.alloc(0), 1, ''],
    ['tag line without data', Buffer.from('1542'), 1, ''],
    ['tag out of range', Buffer.from('99999999999\n/w\0'), 1, ''],
    ['negative tag', Buffer.from('-1542\n/w\0'), 1, ''],
  ];
  for (const [name, input, status, text] of rows) {
    test(name, () => {
      const result = decode(input);
      assert.equal(result.status, status);
      assert.equal(result.text, text);
    });
  }

  test('very long arguments', () => {
    const long = 'x'.repeat(100_000);
    const encoded = run(['handoff-encode', '/usr/bin/corvix', long, long], { cwd: '/' });
    assert.equal(decode(encoded.stdout).text, `/\n/usr/bin/corvix\n${long}\n${long}\n`);
  });
});

test('misuse answers the usage with status 2', () => {
  for (const args of [[], ['nope'], ['route'], ['acl', 'x'], ['url', 'a', 'b', 'c'], ['lookup'], ['lookup', 'a', 'b']]) {
    const result = run(args);
    assert.equal(result.status, 2, JSON.stringify(args));
    assert.match(result.stderr, /usage: corvix-probe/);
  }
});
