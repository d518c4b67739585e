// The workspace page as the build writes it: every address from the origin
// setting, the structured-data graph, and the elements the client binds.
import '../support/dom-env.mjs';
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { JSDOM } from 'jsdom';
import { fillWorkspacePage } from '../../../site/generators/workspace-page.mjs';
import { REF_SELECTORS } from '../../../client/views/refs.js';

const root = new URL('../../../', import.meta.url);
const template = await readFile(new URL('public/index.html', root), 'utf8');
const plans = JSON.parse(await readFile(new URL('catalog/plans.json', root), 'utf8'));
const config = { origin: 'https://example.test:8443', supportEmail: 'help@example.test' };
const html = fillWorkspacePage(template, config, plans);
const doc = new JSDOM(html).window.document;
const attr = (selector, name) => doc.querySelector(selector)?.getAttribute(name);

describe('addresses from the origin setting', () => {
  for (const [selector, name, expected] of [
    ['link[rel="canonical"]', 'href', 'https://example.test:8443/'],
    ['meta[property="og:url"]', 'content', 'https://example.test:8443/'],
    ['meta[property="og:image"]', 'content', 'https://example.test:8443/assets/orb.svg'],
    ['link[rel="stylesheet"]', 'href', 'assets/styles.css?v=20260723-open-api-single-guide'],
    ['link[rel="icon"]', 'href', 'assets/orb.svg'],
    ['link[rel="manifest"]', 'href', '/site.webmanifest'],
    ['.site-footer a[href^="mailto:"]', 'href', 'mailto:help@example.test'],
  ]) {
    test(`${selector} ${name}`, () => assert.equal(attr(selector, name), expected));
  }

  test('no placeholder is left, and a missing value fails the build', () => {
    assert.doesNotMatch(html, /%%/);
    assert.throws(() => fillWorkspacePage(`${template}%%OTHER%%`, config, plans), /OTHER/);
  });
});

describe('structured data', () => {
  const graph = JSON.parse(doc.querySelector('script[type="application/ld+json"]').textContent)['@graph'];
  const byType = Object.fromEntries(graph.map((n) => [n['@type'], n]));

  test('five nodes with ids under the origin, linked to each other', () => {
    assert.deepEqual(graph.map((n) => n['@id']), ['organization', 'website', 'software', 'webpage', 'faq'].map((f) => `https://example.test:8443/#${f}`));
    const ids = new Set(graph.map((n) => n['@id']));
    const refs = JSON.stringify(graph).match(/"@id":"[^"]+"/g).map((r) => r.slice(7, -1));
    assert.ok(refs.every((r) => ids.has(r)), 'every reference names a node');
    assert.equal(byType.WebPage.about['@id'], byType.SoftwareApplication['@id']);
  });

  test('offers span the cheapest and dearest monthly plan', () => {
    assert.deepEqual(byType.SoftwareApplication.offers, {
      '@type': 'AggregateOffer',
      url: 'https://example.test:8443/pricing/',
      priceCurrency: 'USD',
      lowPrice: '13.30',
      highPrice: '139.30',
    });
  });

  test('three questions, each answered; dates as published', () => {
    assert.equal(byType.FAQPage.mainEntity.length, 3);
    assert.ok(byType.FAQPage.mainEntity.every((q) => q['@type'] === 'Question' && q.acceptedAnswer['@type'] === 'Answer'));
    assert.deepEqual([byType.WebPage.datePublished, byType.WebPage.dateModified], ['2026-07-20', '2026-07-23']);
    assert.equal(byType.Organization.email, 'help@example.test');
  });
});

describe('the document the client binds', () => {
  test('every element of the reference table is there, except the chat title', () => {
    for (const [name, selector] of Object.entries(REF_SELECTORS)) {
      const count = doc.querySelectorAll(selector).length;
      if (name === 'chatTitle') assert.equal(count, 0, name);
      else if (name === 'sourceButtons') assert.equal(count, 3, name);
      else assert.ok(count >= 1, `${name} (${selector})`);
    }
  });

  test('eleven action values, each once', () => {
    const actions = [...doc.querySelectorAll('[data-action]')].map((n) => n.dataset.action);
    assert.deepEqual(actions.sort(), [
      'attach', 'close-panel', 'export-chat', 'google-login', 'new-chat', 'toggle-history-search', 'toggle-mobile-rail',
      'toggle-models', 'toggle-more', 'toggle-more-menu', 'toggle-sidebar',
    ]);
  });

  test('body: the shell holding the dialog and announcer, then the floating controls in their landmark, the feedback dialog and the scripts', () => {
    assert.deepEqual([...doc.body.children].map((n) => n.classList[0] || n.tagName.toLowerCase()), [
      'app-shell', 'floating-controls', 'feedback-backdrop', 'script', 'script', 'script',
    ]);
    const floating = doc.querySelector('aside.floating-controls');
    assert.deepEqual([...floating.children].map((n) => n.classList[0]), ['plan-meter', 'feedback-bubble']);
    assert.ok(floating.getAttribute('aria-label'));
    assert.ok(doc.querySelector('.app-shell > [data-dialog]') && doc.querySelector('.app-shell > [data-announcer]'));
  });

  test('screen readers: the hidden state holder takes no focus, and the message area is no live region', () => {
    const holder = doc.querySelector('.tool-state');
    assert.equal(holder.getAttribute('aria-hidden'), 'true');
    assert.ok(holder.hasAttribute('inert'), 'its form fields would otherwise take focus unseen');
    assert.equal(doc.querySelector('#messages').getAttribute('aria-live'), null, 'a live message area reads a streaming reply piece by piece');
    assert.equal(doc.querySelector('[data-announcer]').getAttribute('aria-live'), 'polite');
  });

  test('rail items, chips and scripts in order', () => {
    assert.deepEqual([...doc.querySelectorAll('.rail-nav > .rail-item')].map((n) => n.dataset.panel || n.dataset.action || 'download'), [
      'account', 'tasks', 'api', 'download', 'toggle-more', 'artifacts', 'code', 'swarm',
    ]);
    assert.deepEqual([...doc.querySelectorAll('.quick-chip')].map((n) => n.dataset.mode), ['slides', 'swarm', 'research', 'docs', 'websites', 'sheets']);
    const scripts = [...doc.querySelectorAll('script[src]')];
    assert.deepEqual(scripts.map((s) => s.getAttribute('src')), ['/assets/analytics.js', '/assets/feedback.js', 'assets/app.free-quota.js?v=20260723-free-quota-copy']);
    assert.ok(scripts.every((s) => !s.defer && !s.async && s.parentElement === doc.body));
    assert.equal(doc.querySelectorAll('script:not([src]):not([type="application/ld+json"])').length, 0, 'no inline script');
  });

  test('six story chapters with their figures, eight resource links', () => {
    assert.deepEqual([...doc.querySelectorAll('.story-chapter .story-figure')].map((f) => f.classList[1]), [
      'story-figure-context', 'story-figure-research', 'story-figure-output', 'story-figure-files', 'story-figure-review', 'story-figure-boundary',
    ]);
    assert.equal(doc.querySelectorAll('.story-resources a').length, 8);
    assert.ok([...doc.querySelectorAll('.story-visual img')].every((i) => i.getAttribute('width') === '1672' && i.getAttribute('loading') === 'lazy'));
  });
});
