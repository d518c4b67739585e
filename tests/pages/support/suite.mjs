// One browser and one stand-in per test file; a fresh context per test, and
// the stand-in's routes and recorded requests reset before each test.

import { after, afterEach, before, beforeEach } from 'node:test';
import { launchBrowser, openPage, siteBuild } from './browser.mjs';
import { startStandIn } from '../../support/standin.mjs';

/**
 * @returns {{ site: Awaited<ReturnType<typeof startStandIn>>, config: any,
 *             open: (options?: Parameters<typeof openPage>[1]) => ReturnType<typeof openPage> }}
 */
export function pageSuite() {
  const suite = /** @type {any} */ ({});
  const contexts = [];
  let browser;
  before(async () => {
    const { siteDir, config } = siteBuild();
    suite.config = config;
    suite.site = await startStandIn({ siteDir });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await suite.site?.close();
  });
  beforeEach(() => suite.site.reset());
  afterEach(async () => {
    for (const context of contexts.splice(0)) await context.close();
  });
  suite.open = async (options) => {
    const opened = await openPage(browser, options);
    contexts.push(opened.context);
    return opened;
  };
  return suite;
}
