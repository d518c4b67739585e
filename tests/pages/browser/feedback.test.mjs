// The feedback widget in chromium, on the workspace page's own feedback
// markup: opening and closing with the focus returned, the length check, the
// post to the configured origin's feedback address with its members, failure
// keeping what was typed, and a send that outlives the closed form.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { pageSuite } from '../support/suite.mjs';
import { siteBuild, textOf } from '../support/browser.mjs';

const FEEDBACK = '/api/feedback';

// The feedback bubble and dialog exactly as the built workspace page carries
// them, on a page of their own with the site's style sheet and the widget.
function feedbackFixture({ withStatus = true } = {}) {
  const { siteDir } = siteBuild();
  const doc = new JSDOM(readFileSync(path.join(siteDir, 'index.html'), 'utf8')).window.document;
  const bubble = doc.querySelector('[data-feedback-bubble]');
  const backdrop = doc.querySelector('[data-feedback-backdrop]');
  assert.ok(bubble && backdrop, 'the workspace page carries the feedback markup');
  if (!withStatus) backdrop.querySelector('[data-feedback-status]').remove();
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Feedback fixture</title>
<link rel="stylesheet" href="/assets/styles.css"></head>
<body><main><input id="elsewhere" aria-label="Elsewhere"></main>
${bubble.outerHTML}
${backdrop.outerHTML}
<script>window.__feedbackEvents = []; window.ruva5Track = (name, detail) => window.__feedbackEvents.push([name, detail]);</script>
<script src="/assets/feedback.js"></script>
</body></html>`;
}

describe('feedback widget', () => {
  const suite = pageSuite();

  /** Opens the fixture; the feedback address (on the configured origin) is relayed to the stand-in. */
  async function openFixture(options = {}) {
    suite.site.page('/fixture/feedback/', feedbackFixture(options));
    const opened = await suite.open();
    opened.relayed = [];
    await opened.page.route(`${suite.config.origin}${FEEDBACK}`, async (route) => {
      opened.relayed.push(route.request().url());
      if (options.abort) return route.abort();
      const response = await route.fetch({ url: `${suite.site.origin}${FEEDBACK}` });
      return route.fulfill({ response });
    });
    await opened.page.goto(`${suite.site.origin}/fixture/feedback/`, { referer: 'https://news.example.test/' });
    return opened;
  }

  const backdropHidden = (page) => page.locator('[data-feedback-backdrop]').evaluate((el) => el.hidden);
  const statusText = (page) => textOf(page, '[data-feedback-status]');

  test('open, Escape, focus return; clicks inside stay open, the dimmed area closes', async () => {
    const { page, errors } = await openFixture();
    await page.locator('#elsewhere').focus();
    // A programmatic click leaves the focus where it was, as a drag-free tap would.
    await page.locator('[data-feedback-bubble]').evaluate((b) => b.click());
    assert.equal(await backdropHidden(page), false);
    assert.equal(await page.locator('[data-feedback-bubble]').getAttribute('aria-expanded'), 'true');
    assert.ok(await page.evaluate(() => document.body.classList.contains('feedback-open')));
    await page.waitForFunction(() => document.activeElement.matches('[data-feedback-message]'));

    await page.locator('#feedback-title').click();
    await page.locator('[data-feedback-contact]').click();
    assert.equal(await backdropHidden(page), false, 'clicks inside the form keep it open');

    await page.keyboard.press('Escape');
    assert.equal(await backdropHidden(page), true);
    assert.equal(await page.locator('[data-feedback-bubble]').getAttribute('aria-expanded'), 'false');
    assert.ok(!(await page.evaluate(() => document.body.classList.contains('feedback-open'))));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'elsewhere');

    await page.locator('[data-feedback-bubble]').click();
    await page.mouse.click(5, 5);
    assert.equal(await backdropHidden(page), true, 'the dimmed area closes');
    await page.locator('[data-feedback-bubble]').click();
    await page.getByRole('button', { name: 'Close feedback dialog' }).click();
    assert.equal(await backdropHidden(page), true);
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-feedback-bubble]')), true);

    const events = await page.evaluate(() => window.__feedbackEvents);
    assert.deepEqual(events[0], ['feedback_open', { elementKey: 'feedback_form', metadata: { path: '/fixture/feedback/' } }]);
    assert.deepEqual(errors, []);
  });

  test('seven letters are refused with the detail message; eight letters are sent', async () => {
    suite.site.route(`POST ${FEEDBACK}`, { status: 201, json: { ok: true } });
    const { page } = await openFixture();
    await page.locator('[data-feedback-bubble]').click();
    await page.locator('[data-feedback-message]').fill('   abcdefg   ');
    await page.getByRole('button', { name: 'Send feedback' }).click();
    assert.equal(await statusText(page), 'Please add a little more detail before sending.');
    assert.ok(await page.evaluate(() => document.activeElement.matches('[data-feedback-message]')));
    assert.equal(suite.site.calls(FEEDBACK).length, 0);

    await page.locator('[data-feedback-message]').fill('  abcd   efgh  ');
    await page.getByRole('button', { name: 'Send feedback' }).click();
    await page.waitForFunction(() => document.querySelector('[data-feedback-status]').textContent.startsWith('Thanks'));
    assert.equal(suite.site.calls(FEEDBACK)[0].json.message, 'abcd efgh');
  });

  test('a send posts every member to the configured origin and then closes', async () => {
    suite.site.route(`POST ${FEEDBACK}`, { status: 200, json: { ok: true } });
    const opened = await openFixture();
    const { page } = opened;
    await page.locator('[data-feedback-bubble]').click();
    await page.locator('[data-feedback-message]').fill('The   history   search\n\nshould match titles.');
    await page.locator('[data-feedback-contact]').fill('  reader@example.test ');
    // The decoy field, as an automated filler would fill it.
    await page.locator('[data-feedback-website]').evaluate((input) => (input.value = ' https://spam.example.test '));
    await page.getByRole('button', { name: 'Send feedback' }).click();
    await page.waitForFunction(
      () => document.querySelector('[data-feedback-status]').textContent === 'Thanks. Your feedback has been sent.',
    );
    assert.deepEqual(opened.relayed, [`${suite.config.origin}${FEEDBACK}`]);
    const [post] = suite.site.calls(FEEDBACK);
    assert.equal(post.headers['content-type'], 'application/json');
    assert.deepEqual(Object.entries(post.json), [
      ['siteKey', 'ruva5'],
      ['message', 'The history search should match titles.'],
      ['contact', 'reader@example.test'],
      ['website', ' https://spam.example.test '],
      ['path', '/fixture/feedback/'],
      ['referrer', 'https://news.example.test/'],
      ['userAgent', await page.evaluate(() => navigator.userAgent)],
    ]);
    assert.equal(await textOf(page, '[data-feedback-submit]'), 'Sent');
    assert.equal(await page.locator('[data-feedback-message]').inputValue(), '');
    assert.equal(await page.locator('[data-feedback-contact]').inputValue(), '');
    assert.equal(await page.locator('[data-feedback-submit]').isDisabled(), false);
    await page.waitForFunction(() => document.querySelector('[data-feedback-backdrop]').hidden, null, { timeout: 5000 });
    assert.equal(await textOf(page, '[data-feedback-submit]'), 'Send feedback');
    const events = await page.evaluate(() => window.__feedbackEvents.map(([name, d]) => [name, d.metadata]));
    assert.deepEqual(events.slice(1), [['feedback_submit_success', { messageLength: 39, hasContact: true }]]);
  });

  const failures = [
    ['a refusal', { status: 400, json: { error: 'Rejected.' } }],
    ['a failed request', 'abort'],
  ];
  for (const [name, answer] of failures) {
    test(`${name} keeps what was typed`, async () => {
      if (answer !== 'abort') suite.site.route(`POST ${FEEDBACK}`, answer);
      const { page } = await openFixture({ abort: answer === 'abort' });
      await page.locator('[data-feedback-bubble]').click();
      await page.locator('[data-feedback-message]').fill('Please add a dark theme.');
      await page.getByRole('button', { name: 'Send feedback' }).click();
      await page.waitForFunction(
        () =>
          document.querySelector('[data-feedback-status]').textContent ===
          'Could not send it just now. Please try again in a moment.',
      );
      assert.equal(await page.locator('[data-feedback-message]').inputValue(), 'Please add a dark theme.');
      assert.equal(await textOf(page, '[data-feedback-submit]'), 'Send feedback');
      assert.equal(await page.locator('[data-feedback-submit]').isDisabled(), false);
      assert.equal(await backdropHidden(page), false);
      const events = await page.evaluate(() => window.__feedbackEvents.map(([n, d]) => [n, d.metadata]));
      assert.deepEqual(events.at(-1), ['feedback_submit_error', { messageLength: 24 }]);
    });
  }

  test('closing the form while a send waits does not cancel it', async () => {
    const held = suite.site.hold({ status: 204 });
    suite.site.route(`POST ${FEEDBACK}`, held.handler);
    const { page } = await openFixture();
    await page.locator('[data-feedback-bubble]').click();
    await page.locator('[data-feedback-message]').fill('Keyboard shortcuts for panels.');
    await page.getByRole('button', { name: 'Send feedback' }).click();
    assert.equal(await statusText(page), 'Sending...');
    assert.equal(await page.locator('[data-feedback-submit]').isDisabled(), true);
    await page.keyboard.press('Escape');
    assert.equal(await backdropHidden(page), true);
    held.release();
    await page.waitForFunction(
      () => document.querySelector('[data-feedback-status]').textContent === 'Thanks. Your feedback has been sent.',
    );
    assert.equal(await page.locator('[data-feedback-message]').inputValue(), '');
    assert.equal(await page.locator('[data-feedback-submit]').isDisabled(), false);
    // Reopening empties the status line.
    await page.locator('[data-feedback-bubble]').click();
    assert.equal(await statusText(page), '');
  });

  test('without its status line the widget stays inert', async () => {
    const { page, errors } = await openFixture({ withStatus: false });
    await page.locator('[data-feedback-bubble]').click();
    assert.equal(await backdropHidden(page), true);
    assert.equal(await page.locator('[data-feedback-bubble]').getAttribute('aria-expanded'), 'false');
    assert.deepEqual(errors, []);
  });
});
