// Two real instances of corvix.exe under wine: a later launch hands its
// arguments to the running one over WM_COPYDATA and ends with status 0; other
// tags are answered and ignored; a lock left by a killed instance does not
// stop the next launch from being the first.
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  startDisplay, makeInstallation, launch, exited, stopProgram, waitFor, waitForEvent, readJsonLines, wine,
  handoffSender, identifier, origin,
} from './support/wine.mjs';

let screen;
let installation;
before(async () => {
  screen = await startDisplay();
});
beforeEach(async () => {
  installation = await makeInstallation();
});
afterEach(async () => {
  await installation?.remove();
});
after(async () => {
  await screen?.stop();
});

async function startFirst() {
  const first = launch(installation, { display: screen.display });
  await waitForEvent(installation, 'load-finished');
  return first;
}

test('a second launch hands over exactly its arguments and ends with status 0', async () => {
  const first = await startFirst();
  try {
    const link = 'corvix://auth/callback?code=c%6Fde 1&return_to=%2Fchat&state=x';
    const second = launch(installation, { display: screen.display, args: [link, 'ünïcode|päth', '|'] });
    const { code } = await exited(second);
    assert.equal(code, 0, second.output());

    const handoff = await waitForEvent(installation, 'handoff');
    // "|" separates the pieces of the hand-off text, so an argument holding
    // one arrives split; non-ASCII text arrives as sent.
    assert.equal(handoff.arguments.length, 6);
    assert.equal(path.win32.basename(handoff.arguments[0]).toLowerCase(), 'corvix.exe');
    assert.deepEqual(handoff.arguments.slice(1), [link, 'ünïcode', 'päth', '', '']);

    // Two arguments: the facility records nothing, the callback routes the
    // link once; the second launch opened no window of its own.
    const events = await readJsonLines(installation.events);
    assert.equal(events.filter((e) => e.event === 'window-created').length, 1);
    const target = `${origin}/desktop/auth/callback/?surface=desktop&code=code+1&return_to=%2Fchat`;
    await waitFor('the routed link', async () =>
      (await readJsonLines(installation.events)).filter((e) => e.event === 'navigate' && e.address === target).length === 1);
  } finally {
    await stopProgram(first);
  }
});

test('a lone deep link handed over is routed twice; other tags are answered and ignored', async () => {
  const first = await startFirst();
  try {
    const link = 'corvix://billing/success?checkout_id=ch_1&order_id=o_9&utm_source=mail';
    assert.equal((await exited(launch(installation, { display: screen.display, args: [link] }))).code, 0);
    const target = `${origin}/?surface=desktop&billing_return=1&checkout_id=ch_1&order_id=o_9`;
    await waitFor('two navigations to the target', async () =>
      (await readJsonLines(installation.events)).filter((e) => e.event === 'navigate' && e.address === target).length === 2);
    // Both were asked for in one turn of the loop: the web view loads the target once.
    await waitFor('the target loaded', async () =>
      (await readJsonLines(installation.events)).some((e) => e.event === 'load-finished' && e.uri === target));
    const loads = (await readJsonLines(installation.calls)).filter((c) => c.call === 'Navigate' && c.uri === target);
    assert.equal(loads.length, 1);

    const before = (await readJsonLines(installation.events)).filter((e) => e.event === 'handoff').length;
    for (const tag of ['1541', '1543']) {
      const sent = await wine([handoffSender, identifier, tag, `C:\\|C:\\corvix.exe|${link}`]);
      assert.match(sent.stdout, /answer=1/, `tag ${tag}: ${sent.stdout}${sent.stderr}`);
    }
    const sent = await wine([handoffSender, identifier, '1542', `C:\\|C:\\corvix.exe|${link}`]);
    assert.match(sent.stdout, /answer=1/);
    await waitFor('the tagged hand-off', async () =>
      (await readJsonLines(installation.events)).filter((e) => e.event === 'handoff').length === before + 1);
  } finally {
    await stopProgram(first);
  }
});

test('after the first instance is killed, the next launch is the first instance again', async () => {
  const first = await startFirst();
  first.kill('SIGKILL');
  await exited(first);
  const next = launch(installation, { display: screen.display });
  try {
    await waitFor('a window of the next launch', async () =>
      (await readJsonLines(installation.events)).filter((e) => e.event === 'window-created').length >= 2);
    assert.equal(next.exitCode, null, 'it runs instead of handing over');
  } finally {
    await stopProgram(next);
  }
});
