// The user's browser, as the desktop's URL opener reaches it. The shell runs
// `xdg-open ADDRESS`; the stand-in placed first on PATH runs this script,
// which opens the address in a new tab of the test's headless chromium
// (connected over the DevTools protocol, so every opening shares one browser
// profile, as a real browser does), plays the person at the keyboard on the
// pages it knows (the provider's checkout page: "Pay"), and, when a page
// navigates to a link of the product's scheme, does what the operating system
// does with it: starts the shell with the link as its only argument. The
// later launch hands the link to the running shell and exits.
//
// Environment (set by the test in the shell's environment, which the opener
// inherits): CORVIX_E2E_BROWSER_CDP (the browser's DevTools address),
// CORVIX_E2E_SHELL_BIN (the program the scheme is registered to),
// CORVIX_E2E_BROWSER_LOG (a file of JSON lines: what was opened, the deep
// link, the later launch's exit status), CORVIX_E2E_SCHEME ("corvix").
import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const [address] = process.argv.slice(2);
const scheme = `${process.env.CORVIX_E2E_SCHEME || 'corvix'}:`;
const log = (entry) => appendFileSync(process.env.CORVIX_E2E_BROWSER_LOG, `${JSON.stringify(entry)}\n`);
const deadline = Date.now() + 60_000;

function launchRegisteredProgram(link) {
  return new Promise((resolve) => {
    const child = spawn(process.env.CORVIX_E2E_SHELL_BIN, [link], { env: process.env, stdio: 'ignore' });
    child.once('error', (error) => resolve({ error: String(error) }));
    child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

async function main() {
  log({ opened: address });
  const browser = await chromium.connectOverCDP(process.env.CORVIX_E2E_BROWSER_CDP);
  const page = await browser.contexts()[0].newPage();
  // A navigation to the product's scheme leaves the browser: chromium reports
  // it as a request it could not make.
  let handOff;
  const link = new Promise((resolve) => {
    handOff = resolve;
  });
  page.on('requestfailed', (request) => {
    if (request.url().startsWith(scheme)) handOff(request.url());
  });
  // A page that leaves for the product's scheme at once never fires its load
  // event: the navigation's commit is enough.
  await page.goto(address, { waitUntil: 'commit' }).catch((error) => log({ gotoError: String(error) }));

  let paid = false;
  let found = null;
  link.then((value) => {
    found = value;
  });
  while (!found && Date.now() < deadline) {
    // The provider's hosted checkout page: the person pays.
    if (!paid && (await page.locator('#pay').count().catch(() => 0)) > 0) {
      paid = true;
      log({ paid: page.url() });
      await page.click('#pay').catch(() => {});
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  log({ lastPage: page.url(), text: (await page.locator('body').innerText().catch(() => '')).slice(0, 400) });
  if (found) {
    log({ deepLink: found });
    log({ launched: found, ...(await launchRegisteredProgram(found)) });
  }
  await page.close().catch(() => {});
}

main()
  .catch((error) => log({ error: String(error?.stack || error) }))
  .finally(() => process.exit(0));
