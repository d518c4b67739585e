// Structure of the built site folder: every route's title, robots rule and
// head tags; the content pages' template structure, their structured data and
// the FAQ it repeats; links that resolve to stored files and nothing outside
// the site but the stated outside links; the metadata files.
import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import {
  ROOT, siteBuild, storedKeys, keyForPath, routeFile, CONTENT_KEYS, CONTENT_ROUTES, STANDALONE_ROUTES,
} from './support.mjs';

// Route, title, robots, og:type of every HTML page of the site.
const ROUTE_TABLE = [
  ['/', 'Ruva V5 AI Workspace | Ruva 5 Agent, Research, Docs and Code', 'index,follow', 'website'],
  ['/pricing/', 'Ruva V5 Pricing | Ruva 5 AI Workspace Plans', 'index,follow', 'website'],
  ['/checkout/', 'Ruva V5 Checkout | Secure Plan Start', 'index,follow', 'website'],
  ['/success/', 'corvix Checkout Success', 'index,follow', 'website'],
  ['/desktop/auth/callback/', 'corvix Sign In', 'noindex,nofollow', 'website'],
  ['/docs/', 'Ruva V5 Docs | API, Deployment, Context and Benchmarks', 'index,follow', 'article'],
  ['/open-api/', 'Ruva V5 Open API Guide | Examples for Server API Keys', 'index,follow', 'article'],
  ['/download/', 'corvix Desktop Downloads | macOS, Windows and Linux', 'index,follow', 'website'],
  ['/api-cost-calculator/', 'Ruva V5 API Cost Calculator - Estimate Ruva 5 Token Spend', 'index,follow', 'article'],
  ['/local-deployment/', 'Ruva V5 Local Deployment - Run the Ruva 5 Workspace Locally', 'index,follow', 'article'],
  ['/run-locally/', 'How to Run Ruva V5 Locally - Developer Setup Guide', 'index,follow', 'article'],
  ['/hardware-requirements/', 'Ruva V5 Hardware Requirements - Local Setup Guide', 'index,follow', 'article'],
  ['/context-window/', 'Ruva V5 Context Window - Long Context Guide and Calculator', 'index,follow', 'article'],
  ['/open-source/', 'Is Ruva V5 Open Source? Code and Deployment Boundary', 'index,follow', 'article'],
  ['/benchmarks/', 'Ruva V5 Benchmarks - Coding, Writing and Analysis Test Guide', 'index,follow', 'article'],
  ['/faq/', 'Ruva V5 FAQ - Free Access, API, Local Deployment and Safety', 'index,follow', 'article'],
  ['/features/', 'Ruva V5 Features - Context, Coding and Workspace Tools', 'index,follow', 'article'],
  ['/tools/', 'Ruva V5 Tools - Agent, Code, Research and Docs', 'index,follow', 'article'],
  ['/use-cases/', 'Ruva V5 Use Cases - Coding, Writing and Research', 'index,follow', 'article'],
  ['/code/', 'Ruva V5 Code - Review, Planning and Docs', 'index,follow', 'article'],
  ['/review/', 'Ruva V5 Review - Features, Limits and Best Use Cases', 'index,follow', 'article'],
  ['/alternatives/', 'Ruva V5 Alternatives - Compare AI Assistants', 'index,follow', 'article'],
  ['/vs/glm-5-2/', 'Ruva V5 vs GLM 5.2 - Coding, Context and Workflow Comparison', 'index,follow', 'article'],
  ['/blog/', 'Ruva V5 Blog - Guides, Reviews and Deployment Notes', 'index,follow', 'article'],
  ['/privacy/', 'Ruva V5 Privacy Policy', 'index,follow', 'article'],
  ['/terms/', 'Ruva V5 Terms of Service', 'index,follow', 'article'],
  ['/404.html', 'Page Not Found | Ruva V5', 'noindex,follow', 'website'],
];

// Body class of each content page.
const SHAPES = {
  'features': 'shape-hub', 'tools': 'shape-hub', 'blog': 'shape-hub',
  'api-cost-calculator': 'shape-lab', 'benchmarks': 'shape-lab', 'code': 'shape-lab',
  'local-deployment': 'shape-guide', 'run-locally': 'shape-guide', 'hardware-requirements': 'shape-guide', 'context-window': 'shape-guide',
  'open-source': 'shape-split', 'use-cases': 'shape-split',
  'review': 'shape-review', 'alternatives': 'shape-review',
  'vs/glm-5-2': 'shape-compare',
  'faq': 'shape-faq',
};
const STEP_PAGES = new Set(['local-deployment', 'run-locally', 'hardware-requirements', 'context-window', 'api-cost-calculator']);

const INTENT_HEADINGS = {
  'api-cost-calculator': 'Estimate a Ruva V5 monthly API budget',
  'local-deployment': 'Ruva V5 local deployment in a repeatable order',
  'run-locally': 'How to run Ruva V5 locally with copyable commands',
  'hardware-requirements': 'Ruva V5 hardware requirements by deployment mode',
  'context-window': 'Ruva V5 context window estimator',
  'open-source': 'Is Ruva V5 open source? Check the source boundary',
  'benchmarks': 'Ruva V5 benchmarks that produce usable evidence',
  'faq': 'Ruva V5 FAQ quick answer router',
  'features': 'Ruva V5 features matched to practical outputs',
  'tools': 'Ruva V5 tools by action and output',
  'use-cases': 'Ruva V5 use cases by role and workflow',
  'code': 'Ruva V5 Code with review-grade context',
  'review': 'Ruva V5 review verdict before choosing the workspace',
  'alternatives': 'Ruva V5 alternatives compared by workflow fit',
  'vs/glm-5-2': 'Ruva V5 vs GLM 5.2 side-by-side worksheet',
  'blog': 'Ruva V5 blog as a practical article index',
};

const TOC = [
  ['Direct answer', '#answer'], ['Workflow preview', '#workflow-preview'], ['Use this answer', '#intent'],
  ['How to use it', '#method'], ['Details', '#details'], ['Checklist', '#checklist'], ['FAQ', '#faq'],
  ['Sources', '#sources'], ['Related pages', '#related'],
];

// Links to paths outside the site folder that the service itself serves.
const SERVICE_PATHS = [/^\/downloads\/[^/]+$/];

let siteDir, config, keys;
const docs = new Map();

function load(route) {
  const dom = docs.get(route);
  assert.ok(dom, `no page for ${route}`);
  return dom.window.document;
}

const attr = (doc, selector, name) => doc.querySelector(selector)?.getAttribute(name) ?? null;
const meta = (doc, key) => attr(doc, `meta[name="${key}"], meta[property="${key}"]`, 'content');
const text = (el) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim();

function jsonLd(doc) {
  const blocks = doc.querySelectorAll('script[type="application/ld+json"]');
  assert.equal(blocks.length, 1, 'one JSON-LD block');
  return JSON.parse(blocks[0].textContent);
}

before(async () => {
  ({ siteDir, config } = siteBuild());
  keys = await storedKeys(siteDir);
  for (const [route] of ROUTE_TABLE) {
    const file = routeFile(siteDir, route);
    if (existsSync(file)) docs.set(route, new JSDOM(await readFile(file, 'utf8')));
  }
});

describe('every route', () => {
  test('has its title, robots rule, canonical address, icon and og:type', () => {
    for (const [route, title, robots, ogType] of ROUTE_TABLE) {
      const doc = load(route);
      assert.equal(doc.title, title, route);
      assert.equal(meta(doc, 'robots'), robots, route);
      assert.equal(attr(doc, 'link[rel="canonical"]', 'href'), config.origin + route, route);
      assert.equal(meta(doc, 'og:url'), config.origin + route, route);
      assert.equal(meta(doc, 'og:type'), ogType, route);
      const icon = doc.querySelector('link[rel="icon"]');
      assert.ok(icon, `${route}: icon`);
      assert.match(icon.getAttribute('href'), /^\/?assets\/orb\.svg$/, route);
      if (route !== '/desktop/auth/callback/') assert.ok(meta(doc, 'description'), `${route}: description`);
    }
  });

  test('loads the tracker once, deferred everywhere but the workspace, and no feedback widget', () => {
    const dataPages = new Map([...CONTENT_KEYS.map((k) => [`/${k}/`, k]), ['/open-api/', 'open-api'], ['/download/', 'download']]);
    for (const [route] of ROUTE_TABLE) {
      const doc = load(route);
      const tags = [...doc.querySelectorAll('script[src]')].filter((s) => s.getAttribute('src') === '/assets/analytics.js');
      assert.equal(tags.length, 1, `${route}: one tracker tag`);
      assert.equal(tags[0].hasAttribute('defer'), route !== '/', `${route}: defer`);
      assert.equal(tags[0].getAttribute('data-page'), dataPages.get(route) ?? null, `${route}: data-page`);
      if (route !== '/') {
        assert.equal(doc.querySelector('script[src*="feedback.js"]'), null, `${route}: no feedback widget`);
      }
    }
  });

  test('the content and information pages load neither the style sheet nor the client', () => {
    for (const route of [...CONTENT_ROUTES, ...STANDALONE_ROUTES]) {
      const doc = load(route);
      assert.equal(doc.querySelector('link[rel="stylesheet"]'), null, route);
      assert.equal(doc.querySelector('script[src*="/app"]'), null, route);
      assert.equal(doc.querySelectorAll('head style').length, 1, `${route}: one inline style`);
    }
  });

  test('link previews: a large hero card on content pages, the orb card on the guide and downloads', () => {
    for (const key of CONTENT_KEYS) {
      const doc = load(`/${key}/`);
      const hero = `${config.origin}/assets/ruva-gallery/ruva5-inner-${key.replaceAll('/', '-')}.png`;
      assert.equal(meta(doc, 'og:image'), hero, key);
      assert.equal(meta(doc, 'twitter:card'), 'summary_large_image', key);
      assert.equal(meta(doc, 'twitter:image'), hero, key);
    }
    for (const route of ['/open-api/', '/download/']) {
      const doc = load(route);
      assert.equal(meta(doc, 'og:image'), `${config.origin}/assets/orb.svg`, route);
      assert.equal(meta(doc, 'twitter:card'), 'summary', route);
    }
    for (const route of ['/docs/', '/privacy/', '/terms/', '/404.html']) {
      assert.equal(meta(load(route), 'og:image'), null, route);
    }
  });
});

describe('content pages', () => {
  test('follow the inner-page template', () => {
    CONTENT_KEYS.forEach((key, index) => {
      const doc = load(`/${key}/`);
      const media = key.replaceAll('/', '-');
      const name = text(doc.querySelector('h1'));
      assert.equal(meta(doc, 'og:title'), name, key);
      assert.deepEqual([...doc.body.classList], [SHAPES[key]], `${key}: body class`);

      const header = doc.querySelector('header.site-header');
      assert.equal(header.getAttribute('data-shared-header'), 'ruva5-inner-v1', key);
      assert.deepEqual([...header.querySelectorAll('nav.nav[aria-label="Primary"] a')].map((a) => [text(a), a.getAttribute('href')]),
        [['Workspace', '/'], ['Features', '/features/'], ['Tools', '/tools/'], ['Pricing', '/pricing/'], ['Docs', '/docs/'], ['FAQ', '/faq/']], key);

      // Accent alternation: odd places a blue second button, even places a green eyebrow.
      const odd = index % 2 === 0;
      const eyebrow = doc.querySelector('.hero .eyebrow');
      const buttons = [...doc.querySelectorAll('.hero a.button[data-cta]')];
      assert.equal(eyebrow.classList.contains('green'), !odd, `${key}: eyebrow accent`);
      assert.deepEqual(buttons.map((b) => [text(b), b.getAttribute('href'), b.getAttribute('data-cta')]),
        [['Open the workspace', '/', ''], ['Review plans', '/pricing/', '']], key);
      assert.ok(buttons[0].classList.contains('primary'), key);
      assert.equal(buttons[1].classList.contains('blue'), odd, `${key}: button accent`);
      assert.match(text(eyebrow), /^Ruva V5 \S/, key);

      const img = doc.querySelector('.hero img');
      assert.equal(img.getAttribute('src'), `/assets/ruva-gallery/ruva5-inner-${media}.png`, key);
      assert.deepEqual([img.getAttribute('width'), img.getAttribute('height')], ['1280', '720'], key);
      assert.ok(img.getAttribute('alt'), `${key}: hero alt text`);

      const preview = doc.querySelector('section#workflow-preview');
      assert.equal(preview.getAttribute('aria-label'), `${name} workflow preview`, key);
      assert.equal(text(preview.querySelector('h2')), `${name} in motion`, key);
      const video = preview.querySelector('video');
      for (const flag of ['controls', 'muted', 'playsinline']) assert.ok(video.hasAttribute(flag), `${key}: video ${flag}`);
      assert.equal(video.getAttribute('preload'), 'metadata', key);
      assert.equal(video.getAttribute('poster'), `/assets/ruva-videos/ruva5-inner-${media}-poster.png`, key);
      assert.equal(attr(video, 'source', 'src'), `/assets/ruva-videos/ruva5-inner-${media}.webm`, key);
      assert.equal(attr(video, 'source', 'type'), 'video/webm', key);

      const cells = [...doc.querySelectorAll('section.stats[aria-label="Page summary"] > div')].map((d) => [text(d.querySelector('strong')), text(d.querySelector('span'))]);
      assert.equal(cells.length, 4, key);
      if (key === 'hardware-requirements') {
        assert.deepEqual(cells[3], ['2026-07-22', 'source review'], key);
      } else {
        const format = text(eyebrow).slice('Ruva V5 '.length);
        assert.deepEqual(cells, [['Ruva V5', 'workspace'], [format, 'guide format'], ['1', 'primary task'], ['2026-07-20', 'updated']], key);
      }

      const toc = doc.querySelector('nav.toc[aria-label="Page sections"]');
      const expectedToc = TOC.filter(([, href]) => href !== '#sources' || key === 'hardware-requirements');
      assert.deepEqual([...toc.querySelectorAll('a')].map((a) => [text(a), a.getAttribute('href')]), expectedToc, key);
      assert.equal(text(toc.firstElementChild), name, key);

      // Only the preview and the panels carry ids: they are the tracker's section keys.
      const sectionIds = [...doc.querySelectorAll('section[id], main[id]')].map((s) => s.id);
      assert.deepEqual(sectionIds, ['workflow-preview', ...expectedToc.slice(0, 1).concat(expectedToc.slice(2)).map(([, h]) => h.slice(1))], key);
      const panels = [...doc.querySelectorAll('.content > section.panel')];
      assert.ok(panels.every((p) => p.id), key);
      assert.ok(doc.querySelector('#intent').classList.contains('intent-tool'), key);
      assert.ok(doc.querySelector('#method').classList.contains('alt'), key);
      assert.equal(text(doc.querySelector('#intent h2')), INTENT_HEADINGS[key], key);

      const topic = text(doc.querySelector('#answer h2')).replace(/^Direct answer for /, '');
      assert.equal(text(doc.querySelector('#method h2')), `How to use ${topic}`, key);
      assert.equal(text(doc.querySelector('#details h2')), `Practical details for ${topic}`, key);
      assert.equal(text(doc.querySelector('#checklist h2')).toLowerCase(), `${topic} planning checklist`.toLowerCase(), key);
      assert.equal(doc.querySelectorAll('#details > p').length, 3, key);
      assert.equal(doc.querySelectorAll('#checklist > p').length, 7, key);
      assert.equal(doc.querySelectorAll('#checklist .checkpoint').length, 4, key);
      assert.equal(text(doc.querySelector('#related h2')), 'Related Ruva V5 pages', key);
      assert.equal(text(doc.querySelector('#faq h2')), 'Frequently asked questions', key);

      const facts = doc.querySelector(`#answer table[aria-label="${name} facts"]`);
      assert.ok(facts, `${key}: facts table`);
      assert.deepEqual([...facts.querySelectorAll('thead th')].map(text), ['Area', 'Practical answer'], key);
      assert.equal(facts.querySelectorAll('tbody tr').length, 4, key);
      // Checkpoint cards are composed from the facts rows.
      const areas = [...facts.querySelectorAll('tbody tr')].map((tr) => text(tr.firstElementChild));
      assert.deepEqual([...doc.querySelectorAll('#checklist .checkpoint strong')].map(text), areas.map((a) => `${a} checkpoint`), key);

      const steps = doc.querySelectorAll('#method ol.steps > li.step');
      const minis = doc.querySelectorAll('#method .mini');
      assert.equal(STEP_PAGES.has(key) ? steps.length : minis.length, 6, `${key}: method layout`);
      assert.equal(STEP_PAGES.has(key) ? minis.length : steps.length, 0, `${key}: one method layout`);

      for (const wrap of doc.querySelectorAll('.table-wrap')) {
        assert.equal(wrap.getAttribute('role'), 'region', key);
        assert.ok(wrap.getAttribute('aria-label'), `${key}: table wrapper label`);
      }
      assert.equal(doc.querySelectorAll('table').length, doc.querySelectorAll('.table-wrap table').length, `${key}: every table wrapped`);

      const footer = doc.querySelector('footer a');
      assert.deepEqual([text(footer), footer.getAttribute('href')], ['Return to the Ruva V5 workspace', '/'], key);
    });
  });

  test('the structured FAQ lists exactly the visible questions and answers', () => {
    for (const key of CONTENT_KEYS) {
      const doc = load(`/${key}/`);
      const visible = [...doc.querySelectorAll('#faq details')].map((d) => ({
        q: text(d.querySelector('summary')),
        a: text(d.querySelector('p')),
      }));
      assert.equal(visible.length, key === 'faq' ? 5 : 3, key);
      const faq = jsonLd(doc)['@graph'].find((n) => n['@type'] === 'FAQPage');
      assert.deepEqual(faq.mainEntity.map((q) => ({ q: q.name, a: q.acceptedAnswer.text })), visible, key);
      assert.ok(faq.mainEntity.every((q) => q['@type'] === 'Question' && q.acceptedAnswer['@type'] === 'Answer'), key);
    }
  });

  test('structured data: web page, breadcrumb and FAQ nodes with ids from the page address', () => {
    for (const key of CONTENT_KEYS) {
      const doc = load(`/${key}/`);
      const url = `${config.origin}/${key}/`;
      const root = `${config.origin}/`;
      const data = jsonLd(doc);
      assert.equal(data['@context'], 'https://schema.org', key);
      assert.deepEqual(data['@graph'].map((n) => [n['@type'], n['@id']]),
        [['WebPage', `${url}#webpage`], ['BreadcrumbList', `${url}#breadcrumb`], ['FAQPage', `${url}#faq`]], key);
      const [page, crumbs] = data['@graph'];
      assert.equal(page.url, url, key);
      assert.equal(page.name, doc.title, key);
      assert.equal(page.description, meta(doc, 'description'), key);
      assert.deepEqual(page.isPartOf, { '@id': `${root}#website` }, key);
      assert.deepEqual(page.about, { '@type': 'SoftwareApplication', name: 'Ruva V5', url: root }, key);
      assert.equal(page.dateModified, '2026-07-20', key);
      assert.deepEqual(crumbs.itemListElement, [
        { '@type': 'ListItem', position: 1, name: 'Ruva V5', item: root },
        { '@type': 'ListItem', position: 2, name: text(doc.querySelector('h1')), item: url },
      ], key);
    }
  });

  test('related links: the workspace first, except on the FAQ page which leads to pricing', () => {
    for (const key of CONTENT_KEYS) {
      const links = [...load(`/${key}/`).querySelectorAll('#related a.pill')].map((a) => a.getAttribute('href'));
      assert.ok(links.length >= 4 && links.length <= 5, key);
      if (key === 'faq') {
        assert.ok(!links.includes('/'), key);
        assert.ok(links.includes('/pricing/'), key);
      } else {
        assert.equal(links[0], '/', key);
      }
    }
  });

  test('the hardware page lists its sources as outside references opening in a new tab', () => {
    const doc = load('/hardware-requirements/');
    const sources = [...doc.querySelectorAll('#sources a')];
    assert.ok(sources.length > 0);
    assert.equal(text(doc.querySelector('#sources h2')), 'Sources and confidence notes');
    for (const a of sources) {
      assert.match(a.getAttribute('href'), /^https:\/\//);
      assert.equal(a.getAttribute('target'), '_blank');
      assert.equal(a.getAttribute('rel'), 'nofollow noopener noreferrer');
    }
    assert.equal(doc.querySelectorAll('#intent table').length, 4);
    assert.deepEqual([...doc.querySelectorAll('#intent table')].map((t) => t.querySelectorAll('tbody tr').length), [4, 4, 6, 5]);
  });

  test('the two calculator pages carry their tools and inline scripts right after the intent panel', () => {
    for (const [key, tool] of [['api-cost-calculator', 'data-cost-tool'], ['context-window', 'data-context-tool']]) {
      const doc = load(`/${key}/`);
      assert.ok(doc.querySelector(`#intent [${tool}]`), key);
      const next = doc.querySelector('#intent').nextElementSibling;
      assert.equal(next.tagName, 'SCRIPT', key);
      assert.match(next.textContent, new RegExp(`\\[${tool}\\]`), key);
    }
    const fields = [...load('/api-cost-calculator/').querySelectorAll('[data-cost-field]')].map((i) => [
      i.id, i.getAttribute('data-cost-field'), i.getAttribute('min'), i.getAttribute('max'), i.getAttribute('step'), i.getAttribute('value'),
      text(i.closest('label').querySelector('span')),
    ]);
    assert.deepEqual(fields, [
      ['cost-input', 'inputTokens', '0', null, '100', '12000', 'Input tokens per request'],
      ['cost-output', 'outputTokens', '0', null, '100', '2400', 'Output tokens per request'],
      ['cost-requests', 'requestsPerDay', '0', null, '1', '80', 'Requests per active day'],
      ['cost-days', 'activeDays', '0', '31', '1', '22', 'Active days per month'],
      ['cost-retry', 'retryFactor', '1', null, '0.05', '1.15', 'Retry and overhead factor'],
      ['cost-input-rate', 'inputRate', '0', null, '0.01', '0.20', 'Input rate per 1M tokens, USD'],
      ['cost-output-rate', 'outputRate', '0', null, '0.01', '0.80', 'Output rate per 1M tokens, USD'],
    ]);
  });
});

describe('standalone pages', () => {
  test('product notes: rail and six cards', () => {
    const doc = load('/docs/');
    assert.equal(text(doc.querySelector('h1')), 'Ruva V5 product notes');
    const rail = [...doc.querySelectorAll('nav[aria-label="Docs sections"] a')].map((a) => a.getAttribute('href'));
    assert.deepEqual(rail, ['#api-pricing', '/open-api/', '#google-sign-in', '#local-deployment', '#context-window', '#open-source', '#benchmarks']);
    assert.deepEqual([...doc.querySelectorAll('section.card')].map((s) => s.id), ['api-pricing', 'google-sign-in', 'local-deployment', 'context-window', 'open-source', 'benchmarks']);
    assert.match(text(doc.querySelector('#api-pricing')), /POST \/api\/v1\/chat\/completions/);
  });

  test('Open API guide: examples, parameter and error tables, structured data', () => {
    const doc = load('/open-api/');
    assert.equal(text(doc.querySelector('h1')), 'Use Ruva V5 Open API from your server');
    const buttons = [...doc.querySelectorAll('.actions a')].map((a) => [text(a), a.getAttribute('href')]);
    assert.deepEqual(buttons, [['Create an API key', '/?panel=api'], ['Estimate usage', '/api-cost-calculator/']]);
    assert.deepEqual([...doc.querySelectorAll('section.card')].map((s) => s.id), ['quick-start', 'models', 'chat', 'parameters', 'javascript', 'errors']);
    const rows = (label) => [...doc.querySelectorAll(`table[aria-label="${label}"] tbody tr`)].map((tr) => [...tr.children].map(text));
    assert.deepEqual(rows('Chat completion parameters').map((r) => r[0]),
      ['model', 'messages', 'stream', 'temperature', 'top_p', 'max_tokens', 'max_completion_tokens', 'presence_penalty', 'frequency_penalty', 'stop', 'n', 'user']);
    assert.deepEqual(rows('Open API errors').map((r) => r[0]), ['401', '402', '429', '503']);
    const curl = text(doc.querySelector('#chat pre'));
    const body = JSON.parse(curl.slice(curl.indexOf("-d '") + 4, curl.lastIndexOf("'")));
    assert.deepEqual({ ...body, user: undefined, messages: undefined }, {
      model: 'ruva-v5', stream: false, temperature: 1, top_p: 1, max_completion_tokens: 512,
      presence_penalty: 0, frequency_penalty: 0, stop: ['END'], n: 1, user: undefined, messages: undefined,
    });
    assert.ok(body.user && body.messages.length === 1 && body.messages[0].role === 'user');
    assert.ok(curl.startsWith(`curl -sS "${config.origin}/api/v1/chat/completions"`));
    assert.match(curl, /Authorization: Bearer \$CORVIX_API_KEY/);
    assert.match(text(doc.querySelector('#javascript pre')), /process\.env\.CORVIX_API_KEY/);
    const data = jsonLd(doc)['@graph'];
    assert.deepEqual(data.map((n) => n['@type']), ['TechArticle', 'BreadcrumbList']);
    assert.equal(data[0].headline, 'Ruva V5 Open API Guide');
    assert.equal(data[0].dateModified, '2026-07-23');
    assert.equal(data[0].publisher.name, config.domain);
    assert.deepEqual(data[1].itemListElement.map((i) => [i.name, i.item]),
      [['Ruva V5', `${config.origin}/`], ['Open API guide', `${config.origin}/open-api/`]]);
  });

  test('downloads: packages, checksums, matrix and the desktop workspace address', () => {
    const doc = load('/download/');
    assert.equal(text(doc.querySelector('h1')), 'corvix Desktop');
    const hero = [...doc.querySelectorAll('.actions a')].map((a) => [text(a), a.getAttribute('href')]);
    assert.deepEqual(hero, [['Choose a package', '#downloads'], ['Open web workspace', '/?surface=desktop']]);
    // As built, the page claims no package: its script shows what the release
    // manifest lists (the checksums link and each package's link and state).
    const checksums = doc.querySelector('#downloads a');
    assert.deepEqual([checksums.getAttribute('href'), checksums.hasAttribute('hidden')], ['/downloads/SHA256SUMS.txt', true]);
    assert.deepEqual([...doc.querySelectorAll('.pkg')].map((p) => [p.getAttribute('data-package'), p.querySelector('a'), text(p.querySelector('[data-slot]'))]), [
      'corvix-desktop-macos-universal.dmg', 'corvix-desktop-windows-x64.exe',
      'corvix-desktop-windows-x64.msi', 'corvix-desktop-linux-x64.AppImage',
      'corvix-desktop-linux-x64.deb', 'corvix-desktop-linux-x64.rpm',
    ].map((file) => [file, null, 'Checking…']));
    const matrix = [...doc.querySelectorAll('table[aria-label="Supported desktop package matrix"] tbody tr')].map((tr) => [...tr.children].map(text));
    assert.deepEqual(matrix, [
      ['macOS', 'DMG', 'Universal', 'Checking…'], ['Windows', 'EXE, MSI', 'x64', 'Checking…'], ['Linux', 'AppImage', 'x64', 'Checking…'],
      ['Linux', 'deb', 'x64', 'Checking…'], ['Linux', 'rpm', 'x64', 'Checking…'],
    ]);
    assert.ok(doc.querySelector('.mock').getAttribute('aria-hidden') === 'true');
    const app = jsonLd(doc);
    assert.deepEqual([app['@type'], app.name, app.applicationCategory, app.operatingSystem, app.url, app.publisher.name],
      ['SoftwareApplication', 'corvix Desktop', 'DeveloperApplication', 'macOS, Windows, Linux', `${config.origin}/download/`, config.domain]);
  });

  test('legal pages and the not-found page', () => {
    for (const route of ['/privacy/', '/terms/']) {
      const doc = load(route);
      assert.match(text(doc.querySelector('main')), /Effective date: July 20, 2026\./, route);
      assert.ok(doc.querySelector(`a[href="mailto:${config.supportEmail}"]`), `${route}: support address`);
    }
    assert.deepEqual([...load('/privacy/').querySelectorAll('h2')].map(text),
      ['Information processed', 'Google sign-in', 'Model requests', 'Payments and support', 'Choices']);
    assert.deepEqual([...load('/terms/').querySelectorAll('h2')].map(text), ['Service scope', 'Access', 'Use', 'Support']);
    const missing = load('/404.html');
    assert.equal(text(missing.querySelector('h1')), 'Page not found');
    const button = missing.querySelector('a.button');
    assert.deepEqual([text(button), button.getAttribute('href')], ['Open workspace', '/']);
  });
});

describe('links', () => {
  // Every address a page refers to, with the attribute it came from.
  function references(doc) {
    const refs = [];
    for (const [selector, name] of [['a[href]', 'href'], ['link[href]', 'href'], ['img[src]', 'src'], ['script[src]', 'src'], ['source[src]', 'src'], ['video[poster]', 'poster'],
      // Films that load once they come near the viewport.
      ['source[data-near-src]', 'data-near-src'], ['video[data-near-poster]', 'data-near-poster']]) {
      for (const el of doc.querySelectorAll(selector)) refs.push({ el, value: el.getAttribute(name) });
    }
    return refs;
  }

  test('every internal address of every page resolves to a stored file or an id on the page', () => {
    const problems = [];
    for (const [route] of ROUTE_TABLE) {
      const doc = load(route);
      const base = new URL(route, config.origin);
      for (const { value } of references(doc)) {
        if (/^(mailto:|tel:)/.test(value)) continue;
        const url = new URL(value, base);
        if (url.origin !== config.origin) continue;
        if (value.startsWith('#')) {
          if (value.length > 1 && !doc.getElementById(value.slice(1))) problems.push(`${route}: ${value} names no element`);
          continue;
        }
        if (SERVICE_PATHS.some((re) => re.test(url.pathname))) continue;
        if (!keyForPath(decodeURIComponent(url.pathname), keys)) problems.push(`${route}: ${value} is not stored`);
      }
    }
    assert.deepEqual([...new Set(problems)], []);
  });

  test('the content and information pages link nowhere outside the site but their stated outside links', () => {
    for (const route of [...CONTENT_ROUTES, ...STANDALONE_ROUTES]) {
      const doc = load(route);
      const stated = new Set([...doc.querySelectorAll('#sources a')].map((a) => a.getAttribute('href')));
      for (const { el, value } of references(doc)) {
        if (value.startsWith('mailto:')) {
          assert.equal(value, `mailto:${config.supportEmail}`, route);
          continue;
        }
        const url = new URL(value, config.origin + route);
        if (url.origin !== config.origin) {
          assert.ok(el.tagName === 'A' && stated.has(value), `${route}: unexpected outside address ${value}`);
        }
      }
    }
  });
});

describe('metadata files', () => {
  const read = (name) => readFile(path.join(siteDir, name), 'utf8');

  test('crawler rules close /api/ and name the sitemap', async () => {
    assert.equal(await read('robots.txt'), `User-agent: *\nAllow: /\nDisallow: /api/\n\nSitemap: ${config.origin}/sitemap.xml\n`);
  });

  test('the sitemap lists 26 addresses in order, each stored', async () => {
    const xml = await read('sitemap.xml');
    assert.ok(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?>'));
    const doc = new JSDOM(xml, { contentType: 'text/xml' }).window.document;
    assert.equal(doc.documentElement.localName, 'urlset');
    assert.equal(doc.documentElement.namespaceURI, 'http://www.sitemaps.org/schemas/sitemap/0.9');
    const rows = [...doc.getElementsByTagName('url')].map((u) => ['loc', 'lastmod', 'changefreq', 'priority'].map((n) => u.getElementsByTagName(n)[0].textContent));
    const key = `/${config.verification.ownershipKey}.txt`;
    const weekly = ['/api-cost-calculator/', '/local-deployment/', '/run-locally/', '/hardware-requirements/', '/context-window/', '/open-source/', '/benchmarks/', '/faq/'];
    const monthly = ['/features/', '/tools/', '/use-cases/', '/code/', '/review/', '/alternatives/', '/vs/glm-5-2/', '/blog/'];
    const expected = [
      ['/', '2026-07-20', 'weekly', '1.0'], ['/pricing/', '2026-07-20', 'weekly', '0.9'], ['/docs/', '2026-07-20', 'weekly', '0.8'],
      ['/open-api/', '2026-07-23', 'weekly', '0.84'], ['/download/', '2026-07-23', 'weekly', '0.84'],
      ...weekly.map((p) => [p, '2026-07-20', 'weekly', '0.82']),
      ...monthly.map((p) => [p, '2026-07-20', 'monthly', '0.72']),
      ['/checkout/', '2026-07-20', 'monthly', '0.5'], ['/privacy/', '2026-07-20', 'monthly', '0.3'], ['/terms/', '2026-07-20', 'monthly', '0.3'],
      ['/BingSiteAuth.xml', '2026-07-20', 'yearly', '0.1'], [key, '2026-07-20', 'yearly', '0.1'],
    ].map(([p, ...rest]) => [config.origin + p, ...rest]);
    assert.equal(rows.length, 26);
    assert.deepEqual(rows, expected);
    for (const [loc] of rows) assert.ok(keyForPath(new URL(loc).pathname, keys), `${loc} is stored`);
  });

  test('the site guide for language models', async () => {
    const lines = (await read('llms.txt')).split('\n');
    assert.equal(lines[0], '# Ruva V5');
    assert.ok(lines.includes(`Canonical URL: ${config.origin}/`));
    assert.ok(lines.includes('Updated: 2026-07-20'));
    assert.ok(lines.includes(`Support: ${config.supportEmail}`));
    assert.deepEqual(lines.filter((l) => l.startsWith('## ')),
      ['## Main Pages', '## API And Downloads', '## Deployment And Hardware', '## Evaluation And Comparisons', '## Workflow Pages']);
    const links = lines.map((l) => /^- \[([^\]]+)\]\((.+)\)$/.exec(l)).filter(Boolean);
    assert.equal(links.length, 21);
    for (const [, , href] of links) {
      assert.ok(href.startsWith(`${config.origin}/`), href);
      assert.ok(keyForPath(new URL(href).pathname, keys), `${href} is stored`);
    }
    const endpoints = lines.slice(lines.indexOf('Runtime endpoints:') + 1).filter((l) => l.startsWith('- ')).slice(0, 6);
    assert.deepEqual(endpoints.map((l) => l.slice(l.lastIndexOf(' ') + 1)),
      ['/api/runtime', '/api/chat', '/api/v1/models', '/api/v1/chat/completions', '/api/checkout', '/api/analytics/events'].map((p) => config.origin + p));
    assert.equal(lines.slice(lines.indexOf('Boundary:') + 1).filter((l) => l.startsWith('- ')).length, 3);
  });

  test('the web app manifest', async () => {
    assert.deepEqual(JSON.parse(await read('site.webmanifest')), {
      name: 'Ruva V5', short_name: 'Ruva V5', start_url: '/', display: 'standalone',
      background_color: '#ffffff', theme_color: '#2887f5',
      icons: [{ src: '/assets/orb.svg', sizes: '96x96', type: 'image/svg+xml' }],
    });
  });

  test('the product summary: members in order and prices equal to the pricing table to the cent', async () => {
    const product = JSON.parse(await read('product.json'));
    assert.deepEqual(Object.keys(product), ['name', 'alternateNames', 'domain', 'canonicalUrl', 'description', 'supportEmail',
      'routes', 'auth', 'features', 'pricingPath', 'checkoutPath', 'pricing']);
    assert.equal(product.domain, config.domain);
    assert.equal(product.canonicalUrl, `${config.origin}/`);
    assert.equal(product.alternateNames.length, 2);
    assert.deepEqual(product.routes, ['/', '/pricing/', '/checkout/', '/success/', '/docs/', '/open-api/', '/download/', '/privacy/', '/terms/']);
    assert.deepEqual(product.auth, { provider: 'google', sessionScope: `${config.domain} account session` });
    assert.equal(product.features.length, 21);
    assert.equal(product.features[20], 'get app and help menu');

    const cents = (n) => Math.round(n * 100);
    const catalog = JSON.parse(await readFile(path.join(ROOT, 'catalog', 'plans.json'), 'utf8'));
    assert.equal(product.pricing.billingType, 'recurring');
    assert.deepEqual(Object.keys(product.pricing).slice(1), ['tavin', 'orlen', 'brisca', 'veltra']);
    // The pricing page's markup shows the annual figures and the monthly price in its comparison line.
    const pricing = load('/pricing/');
    const money = (s) => cents(Number(/\$([\d,]+(?:\.\d+)?)/.exec(s)[1].replaceAll(',', '')));
    for (const plan of catalog.plans) {
      const p = product.pricing[plan.id];
      assert.deepEqual([p.monthly, p.annual].map((x) => [cents(x.displayMonthlyUsd), cents(x.dueTodayUsd)]),
        [[cents(plan.monthly.price), cents(plan.monthly.due)], [cents(plan.annual.price), cents(plan.annual.due)]], plan.id);
      assert.equal(money(text(pricing.querySelector(`[data-price="${plan.id}"]`))), cents(p.annual.displayMonthlyUsd), plan.id);
      assert.equal(money(text(pricing.querySelector(`[data-due="${plan.id}"]`))), cents(p.annual.dueTodayUsd), plan.id);
      assert.equal(money(text(pricing.querySelector(`[data-was="${plan.id}"]`))), cents(p.monthly.displayMonthlyUsd), plan.id);
    }
  });

  test('the verification files carry the configured codes', async () => {
    const { bingSiteAuthCode, ownershipKey, startupRankingCode } = config.verification;
    const bing = new JSDOM(await read('BingSiteAuth.xml'), { contentType: 'text/xml' }).window.document;
    assert.equal(bing.documentElement.localName, 'users');
    assert.equal(bing.querySelector('users > user').textContent, bingSiteAuthCode);
    const keyFile = await readFile(path.join(siteDir, `${ownershipKey}.txt`));
    assert.equal(keyFile.length, 34);
    assert.equal(keyFile.toString(), `${ownershipKey}\r\n`);
    const name = `startupranking${startupRankingCode}.html`;
    assert.equal(await read(name), `startupranking-site-verification: ${name}\r\n`);
    const rootFiles = [...keys].filter((k) => k.split('/').length === 2);
    assert.deepEqual(rootFiles.filter((k) => /^\/[0-9a-f]{32}\.txt$|^\/startupranking\d{16}\.html$/.test(k)).sort(), [`/${ownershipKey}.txt`, `/${name}`].sort());
  });
});
