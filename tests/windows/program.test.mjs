// The real corvix.exe under wine with the stand-in WebView2 loader: how it
// fails without a loader or runtime (and with Microsoft's loader, without a
// runtime), the window and its document-start
// scripts, the local protocol, and the bridge up to the opener.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import {
  startDisplay, makeInstallation, launch, exited, stopProgram, waitFor, waitForEvent, readJsonLines,
  makeOpener, workspaceAddress, microsoftLoader, runtimeRegistry,
} from './support/wine.mjs';

let screen;
before(async () => {
  screen = await startDisplay();
});
after(async () => {
  await screen?.stop();
});

test('a missing loader or runtime ends the launch with its status and a notice, never a window', async () => {
  const rows = [
    { name: 'no loader beside the program', loader: false, env: {}, status: 3,
      mentions: ['WebView2Loader.dll', 'Reinstall corvix'] },
    { name: 'no runtime installed', loader: true, env: { CORVIX_STANDIN_WEBVIEW2: 'missing-runtime' }, status: 4,
      mentions: ['Microsoft Edge WebView2 Runtime', 'not installed', 'https://developer.microsoft.com/microsoft-edge/webview2/'] },
    { name: 'the runtime fails to start', loader: true, env: { CORVIX_STANDIN_WEBVIEW2: 'failed-environment' },
      status: 5, mentions: ['could not start the Microsoft Edge WebView2 Runtime', 'https://developer.microsoft.com/'] },
  ];
  for (const row of rows) {
    const installation = await makeInstallation({ loader: row.loader });
    try {
      const child = launch(installation, { display: screen.display, env: row.env });
      const { code } = await exited(child);
      assert.equal(code, row.status, `${row.name}: ${child.output()}`);
      const events = await readJsonLines(installation.events);
      const box = events.find((e) => e.event === 'message-box');
      assert.ok(box, `${row.name}: a message box`);
      assert.equal(box.title, 'corvix');
      for (const mention of row.mentions) assert.ok(box.text.includes(mention), `${row.name}: ${box.text}`);
      assert.equal(events.some((e) => e.event === 'window-created'), false, `${row.name}: no window`);
    } finally {
      await installation.remove();
    }
  }
});

// Microsoft's own loader, not the stand-in: wine has no WebView2 Runtime, so
// the real loader's answer must lead to the same notice and status.
test("with Microsoft's loader and no runtime installed: status 4, the notice, no window",
  { skip: !microsoftLoader && 'the build has no WebView2 SDK' }, async () => {
    await runtimeRegistry.clear();
    const installation = await makeInstallation({ loader: 'microsoft' });
    try {
      const child = launch(installation, { display: screen.display });
      const { code } = await exited(child);
      assert.equal(code, 4, child.output());
      const events = await readJsonLines(installation.events);
      const boxes = events.filter((e) => e.event === 'message-box');
      assert.equal(boxes.length, 1);
      assert.equal(boxes[0].title, 'corvix');
      assert.match(boxes[0].text, /needs the Microsoft Edge WebView2 Runtime, which is not installed/);
      assert.ok(boxes[0].text.includes('https://developer.microsoft.com/microsoft-edge/webview2/'), boxes[0].text);
      assert.equal(events.some((e) => e.event === 'window-created'), false, 'no window');
    } finally {
      await installation.remove();
    }
  });

test('the window opens on the workspace with the marker for the top frame only, and serves the built-in site', async () => {
  const installation = await makeInstallation();
  const site = 'https://corvix-site.localhost';
  const child = launch(installation, {
    display: screen.display,
    env: { CORVIX_STANDIN_REQUESTS: JSON.stringify([`${site}/pricing`, `${site}/nope`, `${site}/assets/orb.svg`]) },
  });
  try {
    await waitForEvent(installation, 'load-finished');
    const created = await waitForEvent(installation, 'window-created');
    assert.deepEqual([created.label, created.title], ['main', 'corvix']);
    const calls = await waitFor('the local-protocol answers', async () => {
      const all = await readJsonLines(installation.calls);
      return all.filter((c) => c.call === 'resource').length === 3 && all;
    });

    // 1280 x 860 logical pixels, at 96 dpi in the virtual display.
    const bounds = calls.find((c) => c.call === 'put_Bounds');
    assert.deepEqual([bounds.width, bounds.height], [1280, 860]);
    assert.ok(calls.find((c) => c.call === 'CreateCoreWebView2EnvironmentWithOptions')
      .userDataFolder.endsWith(`\\AppData\\Local\\${process.env.CORVIX_APP_IDENTIFIER}`));

    // WebView2 runs document-created scripts in every frame: each is guarded.
    const scripts = calls.filter((c) => c.call === 'AddScriptToExecuteOnDocumentCreated').map((c) => c.script);
    assert.equal(scripts.length, 2);
    for (const script of scripts) assert.ok(script.startsWith('if (window.top === window) {\n'), script.slice(0, 60));
    assert.ok(scripts[0].includes('Object.defineProperty(window, "__CORVIX_DESKTOP__", { value: true, configurable: false });'));
    assert.ok(scripts[0].includes('document.documentElement.dataset.desktopApp = "corvix";'));
    assert.match(scripts[1], /const secret = "[0-9a-f]{64}";/);

    const navigations = calls.filter((c) => c.call === 'Navigate').map((c) => c.uri);
    assert.deepEqual(navigations, [workspaceAddress]);

    // The local protocol answers from the built-in site, unknown paths with
    // the workspace page; nothing else is filtered.
    const filters = calls.filter((c) => c.call === 'AddWebResourceRequestedFilter').map((c) => c.uri);
    assert.deepEqual(filters, [`${site}/*`]);
    const answers = Object.fromEntries(calls.filter((c) => c.call === 'resource').map((c) => [c.uri, c]));
    assert.equal(answers[`${site}/pricing`].status, 200);
    assert.equal(answers[`${site}/pricing`].headers, 'Content-Type: text/html');
    assert.equal(answers[`${site}/nope`].status, 200);
    assert.match(answers[`${site}/nope`].body, /<html/i);
    assert.equal(answers[`${site}/assets/orb.svg`].headers, 'Content-Type: image/svg+xml');
  } finally {
    await stopProgram(child);
    await installation.remove();
  }
});

// WebView2's error statuses, as the offline page words them; a cancelled
// navigation (a newer one replaced it) shows nothing.
test('a failed first load shows the built-in offline page with its reason and the address to retry', async () => {
  const rows = [
    { status: 13, reason: 'no-network' },        // HOST_NAME_NOT_RESOLVED
    { status: 12, reason: 'not-answering' },     // CANNOT_CONNECT
    { status: 7, reason: 'not-answering' },      // TIMEOUT
    { status: 5, reason: 'certificate' },        // CERTIFICATE_IS_INVALID
    { status: 15, reason: 'other' },             // REDIRECT_FAILED
    { status: 14, reason: null },                // OPERATION_CANCELED
  ];
  for (const row of rows) {
    const installation = await makeInstallation();
    const child = launch(installation, {
      display: screen.display, env: { CORVIX_STANDIN_FAILED_LOADS: JSON.stringify([row.status]) },
    });
    try {
      await waitForEvent(installation, 'load-failed');
      const shown = () => readJsonLines(installation.calls).then((all) => all.filter((c) => c.call === 'NavigateToString'));
      if (row.reason === null) {
        await new Promise((resolve) => setTimeout(resolve, 1500));
        assert.deepEqual(await shown(), [], `status ${row.status}`);
        continue;
      }
      const [page] = await waitFor(`the offline page for status ${row.status}`, async () => (await shown()).length && shown());
      assert.ok(page.html.includes(`data-offline-reason="${row.reason}"`), `status ${row.status}`);
      assert.ok(page.html.includes(`data-retry="${workspaceAddress.replaceAll('&', '&amp;')}"`), `status ${row.status}`);
      const offline = (await readJsonLines(installation.events)).find((e) => e.event === 'offline-page');
      assert.deepEqual([offline.uri, offline.reason], [workspaceAddress, row.reason]);
    } finally {
      await stopProgram(child);
      await installation.remove();
    }
  }
});

test('the bridge takes calls from the top document with the secret, and open_external reaches the browser', async () => {
  const installation = await makeInstallation();
  const opener = await makeOpener(installation.root);
  const calls = [
    { command: 'open_external', args: { url: 'HTTPS://Example.COM/a b?q="x"' } },
    { command: 'open_external', args: { url: 'mailto:someone@example.com' } },
    { command: 'open_external', args: { url: 'https://example.com/' }, from: 'frame' },
    { command: 'open_external', args: { url: 'https://example.com/' }, secret: 'none' },
    { command: 'app.identifier', args: {} },
  ];
  const child = launch(installation, {
    display: screen.display,
    env: { PATH: opener.path, CORVIX_STANDIN_PAGE_CALLS: JSON.stringify(calls) },
  });
  try {
    const answers = await waitFor('five answers', async () => {
      const posted = (await readJsonLines(installation.calls)).filter((c) => c.call === 'PostWebMessageAsJson');
      return posted.length === calls.length && posted.map((c) => c.message);
    });
    const byReply = Object.fromEntries(answers.map((a) => [a.reply, a]));
    for (const answer of answers) assert.equal(answer.channel, 'corvix');
    assert.deepEqual(byReply[1].answer, { ok: true, value: null });
    assert.deepEqual(byReply[2].answer, { ok: false, error: 'Only web URLs can be opened externally.' });
    assert.deepEqual(byReply[3].answer, { ok: false, error: 'Command open_external not allowed by ACL' });
    assert.deepEqual(byReply[4].answer, { ok: false, error: 'Invalid bridge message.' });
    assert.deepEqual(byReply[5].answer, { ok: true, value: process.env.CORVIX_APP_IDENTIFIER });

    // rundll32 url.dll,FileProtocolHandler hands the normalised address to
    // the system's browser: under wine, winebrowser and then xdg-open.
    const opened = await waitFor('the browser', async () => {
      try {
        return (await readFile(opener.record, 'utf8')).trim().split('\n');
      } catch {
        return null;
      }
    }, 30000);
    assert.deepEqual(opened, ['1', 'https://example.com/a%20b?q=%22x%22']);
  } finally {
    await stopProgram(child);
    await installation.remove();
  }
});
