// Fills the workspace page (public/index.html, copied into the output first)
// with what depends on the build: absolute addresses from the web origin, the
// support address, and the structured-data graph, whose price range comes from
// the plan table.
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { escapeHtml, jsonForScript } from '../lib/escape.mjs';
import { PRODUCT_ALTERNATE_NAMES, BRAND_WORD, readPlans } from '../lib/site.mjs';

const PUBLISHED = '2026-07-20';
const MODIFIED = '2026-07-23';
const SOURCE_LINKS = [
  'https://github.com/corvix-workspace/corvix-desktop',
  'https://github.com/corvix-workspace/corvix-service',
  'https://github.com/corvix-workspace/corvix-site',
];

const FAQ = [
  {
    q: 'What is Ruva V5?',
    a: 'Ruva V5 is an AI workspace for long-context chat, agent planning, deep research, documents and code, with answers streamed from a connected model service.',
  },
  {
    q: 'Does Ruva V5 copy the official app of the model maker?',
    a: "No. Ruva V5 is an independent workspace with its own interface and implementation; it is not the model maker's official product.",
  },
  {
    q: 'Can Ruva V5 be deployed locally?',
    a: 'Yes, for development: the workspace runs locally and connects to a server-side model backend once a valid API key is configured.',
  },
];

const money = (n) => Number(n).toFixed(2);

/** The page's JSON-LD graph: five nodes linked by their @id. */
export function workspaceGraph(config, plans) {
  const origin = config.origin;
  const id = (fragment) => `${origin}/#${fragment}`;
  const ref = (fragment) => ({ '@id': id(fragment) });
  const monthly = plans.plans.map((p) => p.monthly.price);
  const dated = { datePublished: PUBLISHED, dateModified: MODIFIED };
  return {
    '@context': 'https://schema.org',
    '@graph': [
      {
        '@type': 'Organization',
        '@id': id('organization'),
        name: BRAND_WORD,
        url: `${origin}/`,
        email: config.supportEmail,
        sameAs: [SOURCE_LINKS[0]],
      },
      { '@type': 'WebSite', '@id': id('website'), name: BRAND_WORD, url: `${origin}/`, publisher: ref('organization') },
      {
        '@type': 'SoftwareApplication',
        '@id': id('software'),
        name: 'Ruva V5',
        alternateName: PRODUCT_ALTERNATE_NAMES.slice(0, 2),
        url: `${origin}/`,
        mainEntityOfPage: ref('webpage'),
        applicationCategory: 'AIApplication',
        operatingSystem: 'Web',
        description: 'An AI workspace for long-context chat, agent planning, deep research, documents and code.',
        offers: {
          '@type': 'AggregateOffer',
          url: `${origin}/pricing/`,
          priceCurrency: plans.currency,
          lowPrice: money(Math.min(...monthly)),
          highPrice: money(Math.max(...monthly)),
        },
        author: ref('organization'),
        publisher: ref('organization'),
        citation: SOURCE_LINKS,
      },
      {
        '@type': 'WebPage',
        '@id': id('webpage'),
        url: `${origin}/`,
        name: 'Ruva V5 AI Workspace',
        isPartOf: ref('website'),
        about: ref('software'),
        author: ref('organization'),
        publisher: ref('organization'),
        ...dated,
        citation: SOURCE_LINKS,
      },
      {
        '@type': 'FAQPage',
        '@id': id('faq'),
        isPartOf: ref('webpage'),
        author: ref('organization'),
        publisher: ref('organization'),
        ...dated,
        mainEntity: FAQ.map(({ q, a }) => ({ '@type': 'Question', name: q, acceptedAnswer: { '@type': 'Answer', text: a } })),
      },
    ],
  };
}

/** The page with every placeholder filled; throws when one is left. */
export function fillWorkspacePage(template, config, plans) {
  const page = template
    .replaceAll('%%ORIGIN%%', escapeHtml(config.origin))
    .replaceAll('%%SUPPORT_EMAIL%%', escapeHtml(config.supportEmail))
    .replace('%%JSON_LD%%', () => jsonForScript(workspaceGraph(config, plans)));
  const left = page.match(/%%[A-Z_]+%%/);
  if (left) throw new Error(`workspace page: placeholder ${left[0]} is not filled`);
  return page;
}

export async function generate({ root, outDir, config }) {
  const template = await readFile(path.join(root, 'public', 'index.html'), 'utf8');
  const plans = await readPlans(root);
  await writeFile(path.join(outDir, 'index.html'), fillWorkspacePage(template, config, plans));
}
