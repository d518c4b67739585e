// The page bridge and open_external, in the real shell: what pages of the
// service may call, and what every other caller is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { useRig, waitFor, origin } from './harness.mjs';

const rig = useRig();

const identifier = process.env.CORVIX_APP_IDENTIFIER;

// The bridge page's address: it runs `calls` in order and reports each answer.
const bridgePage = (pageOrigin, name, calls, raw = false) =>
  `${pageOrigin}/bridge?name=${name}&calls=${encodeURIComponent(JSON.stringify(calls))}${raw ? '&raw=1' : ''}`;

// Opens `address` in the main window (through a page of the service that
// replaces itself with it) and returns the page's report named `name`.
async function runPage(address, name, extra = {}) {
  const user = await rig.user();
  rig.launch(user, [], { CORVIX_DESKTOP_URL: `${origin}/goto?to=${encodeURIComponent(address)}`, ...extra });
  return { user, report: await waitFor(`the report of ${name}`, () => rig.servers.report(name)) };
}

const readOpened = async (user) => (await readFile(user.openerLog, 'utf8').catch(() => '')).split('\n').filter(Boolean);

test('pages of the service call open_external and the granted commands', async () => {
  const rows = [
    // [command, args, expected answer]
    ['open_external', { url: 'https://example.com/a b?q=1' }, { ok: true, value: null }],
    ['open_external', { url: 'HTTP://Example.COM' }, { ok: true, value: null }],
    ['open_external', { url: '/pricing/' }, { ok: false, error: 'Invalid URL.' }],
    ['open_external', { url: '' }, { ok: false, error: 'Invalid URL.' }],
    ['open_external', { url: 'mailto:someone@example.com' }, { ok: false, error: 'Only web URLs can be opened externally.' }],
    ['open_external', { url: 'file:///etc/passwd' }, { ok: false, error: 'Only web URLs can be opened externally.' }],
    ['open_external', {}, { ok: false, error: 'invalid args `url` for command `open_external`: missing required key url' }],
    ['app.version', {}, { ok: true, value: '0.1.0' }],
    ['app.identifier', {}, { ok: true, value: identifier }],
    ['window.title', {}, { ok: true, value: 'corvix' }],
    ['window.inner_size', {}, { ok: true, value: { width: 1280, height: 860 } }],
    ['window.is_minimized', {}, { ok: true, value: false }],
    ['webview.list', {}, { ok: true, value: [{ label: 'main', windowLabel: 'main' }] }],
    ['path.join', { paths: ['a', '../b', 'c.txt'] }, { ok: true, value: 'b/c.txt' }],
    ['deep_link.get_current', {}, { ok: true, value: [] }],
    ['menu.new', {}, { ok: false, error: 'not supported' }],
    ['window.close', {}, { ok: false, error: 'Command window.close not allowed by ACL' }],
    ['no_such_command', {}, { ok: false, error: 'Command no_such_command not allowed by ACL' }],
  ];
  const { user, report } = await runPage(bridgePage(origin, 'service', rows.map(([c, a]) => [c, a])), 'service');
  rows.forEach(([command, args, expected], i) => {
    assert.deepEqual(report.results[i], expected, `${command} ${JSON.stringify(args)}`);
  });
  // The opener was started once per accepted address, with the normalised form.
  assert.deepEqual(await readOpened(user), ['https://example.com/a%20b?q=1', 'http://example.com/']);
});

test('a message without the launch secret is refused, from the page or from a frame', async () => {
  const { report } = await runPage(bridgePage(origin, 'raw', [['app.version', {}]], true), 'raw');
  assert.deepEqual(report.results, [{ answer: { ok: false, error: 'Command app.version not allowed by ACL' } }]);
  const frame = await waitFor('the frame report', () => rig.servers.report('frame-bridge'));
  assert.deepEqual(frame.answer, { ok: false, error: 'Command app.version not allowed by ACL' });
  assert.equal(frame.bridge, 'undefined');
});

test('pages of other origins and of the service over http may call nothing', async () => {
  const calls = [
    ['open_external', { url: 'https://example.com/' }],
    ['window.title', {}],
    ['deep_link.get_current', {}],
  ];
  for (const pageOrigin of [rig.servers.foreignOrigin, rig.servers.plainServiceOrigin]) {
    const { user, report } = await runPage(bridgePage(pageOrigin, 'outsider', calls), 'outsider');
    assert.deepEqual(
      report.results,
      calls.map(([command]) => ({ ok: false, error: `Command ${command} not allowed by ACL` })),
      pageOrigin,
    );
    assert.deepEqual(await readOpened(user), []);
    await rig.stopShells();
    rig.servers.state.reports.length = 0;
  }
});

test('an opener that cannot be started is reported with the system error', async () => {
  const calls = [['open_external', { url: 'https://example.com/' }]];
  const { report } = await runPage(bridgePage(origin, 'no-opener', calls), 'no-opener', { PATH: '/nonexistent' });
  assert.deepEqual(report.results, [{ ok: false, error: 'No such file or directory (os error 2)' }]);
});

test('the window answers while the opener runs, and launches wait their turn', async () => {
  // An opener that stays in the foreground for a while, as xdg-open does when
  // it runs the browser itself.
  const user = await rig.user();
  await writeFile(path.join(user.bin, 'xdg-open'),
    '#!/bin/sh\necho "start $1" >> "$CORVIX_TEST_OPENER_LOG"\nsleep 2\necho "end $1" >> "$CORVIX_TEST_OPENER_LOG"\n');
  rig.launch(user, [], { CORVIX_DESKTOP_URL: `${origin}/responsive` });
  const report = await waitFor('the responsive report', () => rig.servers.report('responsive'));
  const byName = Object.fromEntries(report.answers.map((a) => [a.name, a]));
  assert.deepEqual(byName.version.value, '0.1.0');
  assert.deepEqual([byName.first.value, byName.second.value], [null, null]);
  // Another call was answered while the first opener still ran, and the
  // page's timers kept firing.
  assert.ok(byName.version.at < byName.first.at, JSON.stringify(report.answers));
  assert.ok(byName.first.at >= 1500, `first answered at ${byName.first.at} ms`);
  assert.ok(byName.second.at >= byName.first.at + 1500, `second answered at ${byName.second.at} ms`);
  assert.ok(byName.first.ticks >= 10, `${byName.first.ticks} timer ticks`);
  // One opener at a time, in the order asked.
  assert.deepEqual(await readOpened(user), [
    'start https://example.com/first', 'end https://example.com/first',
    'start https://example.com/second', 'end https://example.com/second',
  ]);
});
