// The program of the release's .deb, unpacked (not installed) and started in
// the shell tests' rig: Xvfb, a window manager and the stand-in service on the
// development origin. It shows its window and opens the workspace page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { releaseFolder } from './support.mjs';

const { dir } = releaseFolder();
const root = mkdtempSync(path.join(tmpdir(), 'corvix-unpacked-'));
execFileSync('dpkg-deb', ['-x', path.join(dir, 'corvix-desktop-linux-x64.deb'), root]);
after(() => rmSync(root, { recursive: true, force: true }));
// The rig starts the program CORVIX_SHELL_BIN names when its module loads.
process.env.CORVIX_SHELL_BIN = path.join(root, 'usr/bin/corvix');
const { useRig, waitFor, shellWindows, geometry, workspaceAddress } = await import('../shell/harness.mjs');

const rig = useRig();

test('the unpacked program shows its 1280x860 window with the workspace', async () => {
  const shell = rig.launch(await rig.user());
  const id = await waitFor('the main window', async () => (await shellWindows(rig.display))[0]);
  const box = await geometry(rig.display, id);
  assert.deepEqual([box.width, box.height], [1280, 860]);
  const page = await waitFor('the workspace page report', () => rig.servers.report('/'));
  assert.equal(page.href, workspaceAddress);
  assert.equal(page.marker.present, true);
  assert.equal(shell.child.exitCode, null);
});
