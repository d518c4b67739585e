// The accessibility audit of the site's pages: every HTML page of the built
// site folder, found by walking it, through axe-core (WCAG 2.1 A/AA and best
// practice) at a wide and a narrow viewport, with no colour preference, with
// more contrast asked for and with forced colours; folded answers are opened
// by clicks first. The workspace page and the pages that talk to the service
// have suites of their own (tests/client, tests/pages). Any finding fails,
// except the ones in ALLOWED, each with its reason.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { auditPage, VIEWPORTS } from '../support/axe.mjs';
import { launchBrowser, serveSite, siteBuild, storedKeys } from './support.mjs';

/** Pages audited elsewhere or not meant for people, by path, with the reason. */
const AUDITED_ELSEWHERE = new Map([
  ['/index.html', 'the workspace page, audited in every open state by client.browser.audit'],
  ['/pricing/index.html', 'talks to the service; audited with its checkout states by pages.browser.audit'],
  ['/checkout/index.html', 'talks to the service; audited by pages.browser.audit'],
  ['/success/index.html', 'talks to the service and leaves on its own; audited by pages.browser.audit'],
  ['/desktop/auth/callback/index.html', 'talks to the service; audited by pages.browser.audit'],
]);

/** A directory's ownership code served as HTML: one line of text for a crawler, not a page. */
const isVerificationFile = (key) => /^\/startupranking\d{16}\.html$/.test(key);

/**
 * Findings that stay, each for a reason the page cannot change: a rule on the
 * elements `selector` matches, under the colour preferences in `modes`.
 */
const ALLOWED = [
  {
    rule: 'color-contrast',
    modes: ['default', 'dark'],
    selector: '.blue, .green, .eyebrow',
    reason:
      'the default palette of the content pages is the product\'s fixed design: the blue #2887f5 (eyebrows 3.45:1, white on the ' +
      'blue button 3.57:1) and the green #1c9b72 (3.51:1); the palette of the same hues for more contrast and forced colours is ' +
      'audited for contrast instead',
  },
];

let site;
let browser;
let pages;

before(async () => {
  const { siteDir } = siteBuild();
  site = await serveSite(siteDir);
  browser = await launchBrowser();
  pages = [...(await storedKeys(siteDir))]
    .filter((key) => key.endsWith('.html') && !AUDITED_ELSEWHERE.has(key) && !isVerificationFile(key))
    .sort();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const routeOf = (key) => key.replace(/index\.html$/, '');

for (const viewport of VIEWPORTS) {
  test(`${viewport.name} (${viewport.width} px): every site page passes with and without more contrast`, async () => {
    assert.ok(pages.length >= 20, `the walk found the pages (${pages.length})`);
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    const findings = [];
    try {
      for (const key of pages) {
        await page.goto(site.origin + routeOf(key));
        const folded = page.locator('details:not([open]) > summary:visible');
        for (let left = 50; left > 0 && (await folded.count()) > 0; left -= 1) await folded.first().click();
        findings.push(...(await auditPage(page, `${viewport.name} ${routeOf(key)}`, { allowed: ALLOWED })));
      }
    } finally {
      await context.close();
    }
    assert.equal(findings.length, 0, findings.join('\n'));
    assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
  });
}
