// The inner-page template: one content page from one record. Every content
// page of the site comes out of this function; the records differ, the
// structure and the inline style do not.
import { readFileSync } from 'node:fs';
import { html, raw } from '../lib/escape.mjs';
import { PRODUCT_NAME, CONTENT_UPDATED, CONTENT_KEYS, ORB_PATH, mediaKey } from '../lib/site.mjs';
import { pageHead, trackerTag, documentHtml } from './head.mjs';
import { renderBlock, table } from './blocks.mjs';
import { calculatorScript } from './calculators.mjs';

/** The shared inline style of every content page. */
export const INNER_STYLE = readFileSync(new URL('./inner-page.css', import.meta.url), 'utf8');

export const PRIMARY_NAV = [
  ['Workspace', '/'],
  ['Features', '/features/'],
  ['Tools', '/tools/'],
  ['Pricing', '/pricing/'],
  ['Docs', '/docs/'],
  ['FAQ', '/faq/'],
];

const SECTION_LINKS = [
  ['Direct answer', '#answer'],
  ['Workflow preview', '#workflow-preview'],
  ['Use this answer', '#intent'],
  ['How to use it', '#method'],
  ['Details', '#details'],
  ['Checklist', '#checklist'],
  ['FAQ', '#faq'],
  ['Sources', '#sources'],
  ['Related pages', '#related'],
];

/** Site paths of a content page's hero image, poster and film. */
export function mediaPaths(key) {
  const m = mediaKey(key);
  return {
    image: `/assets/ruva-gallery/ruva5-inner-${m}.png`,
    poster: `/assets/ruva-videos/ruva5-inner-${m}-poster.png`,
    video: `/assets/ruva-videos/ruva5-inner-${m}.webm`,
  };
}

/** Route of a content page. */
export function contentRoute(key) {
  return `/${key}/`;
}

/**
 * Accent of a page by its place in the fixed order: odd places (1st, 3rd, ...)
 * get a blue second button, even places a green eyebrow.
 */
export function accentOf(key) {
  const place = CONTENT_KEYS.indexOf(key) + 1;
  if (place === 0) throw new Error(`${key} is not a content page`);
  return place % 2 === 1 ? 'blue' : 'green';
}

/** The text with its first letter in upper case, for headings that start with a topic. */
function capitalize(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** Joins names as "a, b, c and d". */
function joinNames(names) {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

// --- composed texts -------------------------------------------------------

export function checkpointCards(record) {
  return record.facts.map((f, i) => ({
    title: `${f.area} checkpoint`,
    text: i < 2
      ? `${f.answer}. This supports ${record.topic} with a concrete acceptance condition.`
      : `${f.answer}. Use it as a concrete acceptance condition before the next step.`,
  }));
}

export function checklistParagraphs(record, nameOf) {
  const m = record.method.items.map((c) => c.title);
  const areas = record.facts.map((f) => f.area.toLowerCase());
  return [
    `Work through this checklist before you rely on the answer above. Each item is small enough to finish in one sitting, and each one leaves something you can show a colleague: a number, a saved prompt, a passing check or a written decision.`,
    `A useful reading path is to start with “${m[0]}” and then compare it with “${m[1]}”; the four that follow build on those two, so take them in order.`,
    `Write one acceptance test for each area in the facts table (${joinNames(areas)}) and run it before you call the work done. A test that nobody can fail is a note, not a test.`,
    record.checklist.paragraph,
    `Helpful signals to check while reading: ${record.checklist.signals.join(', ')}. When one of them is missing, go back to the panel that covers it before you move on.`,
    `For follow-up reading, continue to ${joinNames(record.followUp.map(nameOf))}.`,
    `Keep the result of this checklist next to the work it approved. When the plan, the model or the input changes, run it again rather than trusting last month's answer.`,
  ];
}

/** The page's structured data: WebPage, BreadcrumbList and FAQPage. */
export function contentJsonLd(record, config) {
  const url = config.origin + contentRoute(record.key);
  const root = config.origin + '/';
  return {
    '@context': 'https://schema.org',
    '@graph': [
      {
        '@type': 'WebPage',
        '@id': `${url}#webpage`,
        url,
        name: record.title,
        description: record.description,
        isPartOf: { '@id': `${root}#website` },
        about: { '@type': 'SoftwareApplication', name: PRODUCT_NAME, url: root },
        dateModified: CONTENT_UPDATED,
      },
      {
        '@type': 'BreadcrumbList',
        '@id': `${url}#breadcrumb`,
        itemListElement: [
          { '@type': 'ListItem', position: 1, name: PRODUCT_NAME, item: root },
          { '@type': 'ListItem', position: 2, name: record.name, item: url },
        ],
      },
      {
        '@type': 'FAQPage',
        '@id': `${url}#faq`,
        mainEntity: record.faq.map((p) => ({
          '@type': 'Question',
          name: p.q,
          acceptedAnswer: { '@type': 'Answer', text: p.a },
        })),
      },
    ],
  };
}

// --- page parts -----------------------------------------------------------

function header() {
  return html`<header class="site-header" data-shared-header="ruva5-inner-v1">
<div class="wrap header-inner">
<a class="brand" href="/"><img src="${ORB_PATH}" alt="" width="30" height="30"><span>${PRODUCT_NAME}</span></a>
<nav class="nav" aria-label="Primary">${PRIMARY_NAV.map(([label, href]) => html`<a href="${href}">${label}</a>`)}</nav>
</div>
</header>`;
}

function hero(record) {
  const accent = accentOf(record.key);
  const media = mediaPaths(record.key);
  return html`<section class="hero wrap">
<div class="hero-copy">
<p class="eyebrow${accent === 'green' ? ' green' : ''}">${PRODUCT_NAME} ${record.format}</p>
<h1>${record.name}</h1>
<p class="lead">${record.lead}</p>
<p>${record.second}</p>
<div class="hero-actions"><a class="button primary" data-cta href="/">Open the workspace</a><a class="button${accent === 'blue' ? ' blue' : ''}" data-cta href="/pricing/">Review plans</a></div>
</div>
<figure class="hero-media"><img src="${media.image}" width="1280" height="720" alt="${record.name}: illustration of the workspace for ${record.topic}"></figure>
</section>`;
}

function preview(record) {
  const media = mediaPaths(record.key);
  return html`<section id="workflow-preview" class="preview wrap" aria-label="${record.name} workflow preview">
<div class="preview-copy">
<p class="eyebrow">Workflow preview</p>
<h2>${record.name} in motion</h2>
<p>An eight-second, silent walk-through of ${record.topic}: the request going in, the answer taking shape, and the follow-up step that turns it into work you can keep.</p>
</div>
<video controls muted playsinline preload="metadata" poster="${media.poster}" aria-label="${record.name} workflow preview film"><source src="${media.video}" type="video/webm"></video>
</section>`;
}

function stats(record) {
  const cells = record.stats ?? [
    { value: PRODUCT_NAME, caption: 'workspace' },
    { value: record.format, caption: 'guide format' },
    { value: '1', caption: 'primary task' },
    { value: CONTENT_UPDATED, caption: 'updated' },
  ];
  return html`<section class="stats wrap" aria-label="Page summary">
${cells.map((c) => html`<div><strong>${c.value}</strong><span>${c.caption}</span></div>`)}
</section>`;
}

function toc(record) {
  const links = SECTION_LINKS.filter(([, href]) => href !== '#sources' || record.sources);
  return html`<nav class="toc" aria-label="Page sections">
<p class="toc-title">${record.name}</p>
${links.map(([label, href]) => html`<a href="${href}">${label}</a>
`)}</nav>`;
}

function answerPanel(record) {
  return html`<section id="answer" class="panel">
<h2>Direct answer for ${record.topic}</h2>
<p>${record.lead} ${record.second}</p>
<p>Everything about ${record.topic} is handled on this single page: the short answer, a way to apply it, the details that change the result, a checklist and the questions people ask next, so you do not have to piece it together from several posts.</p>
${table({ label: `${record.name} facts`, columns: ['Area', 'Practical answer'], rows: record.facts.map((f) => [f.area, f.answer]) })}
</section>`;
}

function intentPanel(record, ctx) {
  return html`<section id="intent" class="panel intent-tool">
<h2>${record.intent.heading}</h2>
${record.intent.blocks.map((b) => html`${renderBlock(b, ctx)}
`)}</section>`;
}

function intentScripts(record) {
  const tools = record.intent.blocks.filter((b) => b.type === 'calculator').map((b) => b.tool);
  return tools.map((t) => html`${calculatorScript(t)}
`);
}

function methodPanel(record) {
  const items = record.method.items;
  const body = record.method.layout === 'steps'
    ? html`<ol class="steps">
${items.map((m) => html`<li class="step"><h3>${m.title}</h3><p>${m.text}</p></li>
`)}</ol>`
    : html`<div class="mini-grid">
${items.map((m) => html`<div class="mini"><strong>${m.title}</strong><span>${m.text}</span></div>
`)}</div>`;
  return html`<section id="method" class="panel alt">
<h2>How to use ${record.topic}</h2>
${body}
</section>`;
}

function detailsPanel(record) {
  return html`<section id="details" class="panel">
<h2>Practical details for ${record.topic}</h2>
${record.details.map((p) => html`<p>${p}</p>
`)}</section>`;
}

function checklistPanel(record, ctx) {
  return html`<section id="checklist" class="panel">
<h2>${capitalize(record.topic)} planning checklist</h2>
${checklistParagraphs(record, ctx.nameOf).map((p) => html`<p>${p}</p>
`)}<div class="checkpoint-grid">
${checkpointCards(record).map((c) => html`<div class="checkpoint"><strong>${c.title}</strong><p>${c.text}</p></div>
`)}</div>
</section>`;
}

function faqPanel(record) {
  return html`<section id="faq" class="panel">
<h2>Frequently asked questions</h2>
<div class="faq-list">
${record.faq.map((p) => html`<details><summary>${p.q}</summary><p>${p.a}</p></details>
`)}</div>
</section>`;
}

function sourcesPanel(record) {
  if (!record.sources) return '';
  return html`<section id="sources" class="panel">
<h2>Sources and confidence notes</h2>
<ul class="source-list">
${record.sources.map((s) => html`<li><a href="${s.href}" target="_blank" rel="nofollow noopener noreferrer">${s.label}</a> <span>${s.note}</span></li>
`)}</ul>
</section>`;
}

function relatedPanel(record, ctx) {
  return html`<section id="related" class="panel">
<h2>Related ${PRODUCT_NAME} pages</h2>
<p>These pages pick up where ${record.name} stops. Each one answers a single question, so open the one that matches your next step rather than reading them in order.</p>
<nav class="pill-list" aria-label="Related ${PRODUCT_NAME} pages">${record.related.map((route) => html`<a class="pill" href="${route}">${ctx.nameOf(route)}</a>`)}</nav>
</section>`;
}

/**
 * Renders one content page.
 * @param {import('../lib/records.mjs').ContentRecord} record
 * @param {{config: {origin: string}, nameOf: (route: string) => string}} options
 */
export function renderContentPage(record, { config, nameOf }) {
  const ctx = { record, nameOf };
  const route = contentRoute(record.key);
  const head = pageHead({
    config,
    route,
    title: record.title,
    description: record.description,
    robots: 'index,follow',
    ogType: 'article',
    ogTitle: record.name,
    social: { card: 'summary_large_image', image: mediaPaths(record.key).image },
    style: INNER_STYLE,
    jsonLd: contentJsonLd(record, config),
  });
  const body = html`${header()}
<main>
${hero(record)}
${preview(record)}
${stats(record)}
<div class="layout wrap">
${toc(record)}
<div class="content">
${answerPanel(record)}
${intentPanel(record, ctx)}
${intentScripts(record)}${methodPanel(record)}
${detailsPanel(record)}
${checklistPanel(record, ctx)}
${faqPanel(record)}
${sourcesPanel(record)}
${relatedPanel(record, ctx)}
</div>
</div>
</main>
<footer class="site-footer wrap"><p><a href="/">Return to the ${PRODUCT_NAME} workspace</a></p></footer>
${trackerTag(record.key)}`;
  return documentHtml({ head, bodyClass: record.shape, body });
}
