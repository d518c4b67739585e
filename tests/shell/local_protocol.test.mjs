// The built-in site under the local protocol, in the real shell: a page of
// the main window opens addresses of the scheme and the shell answers them
// from the packed site.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, waitFor, origin } from './harness.mjs';

const rig = useRig();

const rows = [
  // [request path, stored key that answers, content type]
  ['/pricing', '/pricing/index.html', 'text/html'],
  ['/pri%63ing/', '/pricing/index.html', 'text/html'],
  ['/nope', '/index.html', 'text/html'],
];

for (const [requestPath, key, type] of rows) {
  test(`answers ${requestPath} with ${key} as ${type}`, async () => {
    const address = `corvix-site://app${requestPath}`;
    const shell = rig.launch(await rig.user(), [], { CORVIX_DESKTOP_URL: `${origin}/goto?to=${encodeURIComponent(address)}` });
    const answer = await waitFor('the local answer', async () =>
      (await shell.events()).find((e) => e.event === 'scheme-request'));
    assert.deepEqual(answer, { event: 'scheme-request', path: requestPath, status: 200, source: key, contentType: type, bytes: answer.bytes });
    assert.ok(answer.bytes > 0);
    const loaded = await waitFor('the page to load', async () =>
      (await shell.events()).find((e) => e.event === 'load-finished' && e.uri === address));
    assert.equal(loaded.mime, type);
  });
}
