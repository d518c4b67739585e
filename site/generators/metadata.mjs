// Generates the site's metadata files: crawler rules, sitemap, the plain-text
// guide for language models, the web app manifest, the product summary and the
// three ownership verification files. Every absolute address is the configured
// origin followed by a path; the codes of the verification files come from the
// build settings (site-config.json "verification").
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import {
  PRODUCT_NAME, PRODUCT_ALTERNATE_NAMES, PRODUCT_DESCRIPTION, CONTENT_UPDATED,
  OPEN_API_UPDATED, ORB_PATH, readPlans,
} from '../lib/site.mjs';
import { escapeHtml } from '../lib/escape.mjs';

/** File names of the verification files, which embed their codes. */
export function verificationFiles(config) {
  const v = config.verification ?? {};
  if (!/^[0-9A-F]{32}$/.test(v.bingSiteAuthCode ?? '')) throw new Error('site config: verification.bingSiteAuthCode must be 32 upper-case hexadecimal digits');
  if (!/^[0-9a-f]{32}$/.test(v.ownershipKey ?? '')) throw new Error('site config: verification.ownershipKey must be 32 lower-case hexadecimal digits');
  if (!/^[0-9]{16}$/.test(v.startupRankingCode ?? '')) throw new Error('site config: verification.startupRankingCode must be 16 digits');
  return {
    bing: 'BingSiteAuth.xml',
    keyFile: `${v.ownershipKey}.txt`,
    startupRanking: `startupranking${v.startupRankingCode}.html`,
  };
}

const WEEKLY_CONTENT = ['/api-cost-calculator/', '/local-deployment/', '/run-locally/', '/hardware-requirements/', '/context-window/', '/open-source/', '/benchmarks/', '/faq/'];
const MONTHLY_CONTENT = ['/features/', '/tools/', '/use-cases/', '/code/', '/review/', '/alternatives/', '/vs/glm-5-2/', '/blog/'];

/** The sitemap's entries in order: path, lastmod, changefreq, priority. */
export function sitemapEntries(config) {
  const files = verificationFiles(config);
  const d = CONTENT_UPDATED;
  return [
    ['/', d, 'weekly', '1.0'],
    ['/pricing/', d, 'weekly', '0.9'],
    ['/docs/', d, 'weekly', '0.8'],
    ['/open-api/', OPEN_API_UPDATED, 'weekly', '0.84'],
    ['/download/', OPEN_API_UPDATED, 'weekly', '0.84'],
    ...WEEKLY_CONTENT.map((p) => [p, d, 'weekly', '0.82']),
    ...MONTHLY_CONTENT.map((p) => [p, d, 'monthly', '0.72']),
    ['/checkout/', d, 'monthly', '0.5'],
    ['/privacy/', d, 'monthly', '0.3'],
    ['/terms/', d, 'monthly', '0.3'],
    [`/${files.bing}`, d, 'yearly', '0.1'],
    [`/${files.keyFile}`, d, 'yearly', '0.1'],
  ];
}

export function robotsTxt(config) {
  return ['User-agent: *', 'Allow: /', 'Disallow: /api/', '', `Sitemap: ${config.origin}/sitemap.xml`].join('\n') + '\n';
}

export function sitemapXml(config) {
  const urls = sitemapEntries(config).map(([p, lastmod, changefreq, priority]) => `  <url>
    <loc>${escapeHtml(config.origin + p)}</loc>
    <lastmod>${lastmod}</lastmod>
    <changefreq>${changefreq}</changefreq>
    <priority>${priority}</priority>
  </url>`);
  return `<?xml version="1.0" encoding="UTF-8"?>
<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
${urls.join('\n')}
</urlset>
`;
}

const LLMS_SECTIONS = [
  ['Main Pages', [['Workspace', '/'], ['Pricing', '/pricing/'], ['Docs', '/docs/'], ['FAQ', '/faq/'], ['Blog', '/blog/']]],
  ['API And Downloads', [['Open API guide', '/open-api/'], ['corvix Desktop downloads', '/download/'], ['API cost calculator', '/api-cost-calculator/']]],
  ['Deployment And Hardware', [['Local deployment', '/local-deployment/'], ['Run locally', '/run-locally/'], ['Hardware requirements', '/hardware-requirements/'], ['Context window', '/context-window/'], ['Open source boundary', '/open-source/']]],
  ['Evaluation And Comparisons', [['Benchmarks', '/benchmarks/'], ['Review', '/review/'], ['Alternatives', '/alternatives/'], ['GLM 5.2 comparison', '/vs/glm-5-2/']]],
  ['Workflow Pages', [['Features', '/features/'], ['Tools', '/tools/'], ['Use cases', '/use-cases/'], ['Code', '/code/']]],
];

const RUNTIME_ENDPOINTS = [
  ['Runtime metadata', '/api/runtime'],
  ['Protected chat endpoint', '/api/chat'],
  ['Open API models endpoint', '/api/v1/models'],
  ['Open API chat completions endpoint', '/api/v1/chat/completions'],
  ['Checkout start', '/api/checkout'],
  ['Analytics events', '/api/analytics/events'],
];

export function llmsTxt(config) {
  const o = config.origin;
  const lines = [
    `# ${PRODUCT_NAME}`,
    '',
    `Canonical URL: ${o}/`,
    `Updated: ${CONTENT_UPDATED}`,
    `Support: ${config.supportEmail}`,
    '',
    PRODUCT_DESCRIPTION,
  ];
  for (const [title, links] of LLMS_SECTIONS) {
    lines.push('', `## ${title}`, '', ...links.map(([label, p]) => `- [${label}](${o}${p})`));
  }
  lines.push('', 'Runtime endpoints:', '', ...RUNTIME_ENDPOINTS.map(([label, p]) => `- ${label}: ${o}${p}`));
  lines.push(
    '',
    'Boundary:',
    '',
    `- ${PRODUCT_NAME} on ${config.domain} is an independent workspace; it copies no private code, account flows, billing flows or protected assets of the model's maker.`,
    '- Production model calls require server-side credentials; no provider key is ever sent to the browser.',
    '- Extended model work, Agent Swarm, Code credits and the Open API require active plan access.',
  );
  return lines.join('\n') + '\n';
}

export function webManifest() {
  return JSON.stringify({
    name: PRODUCT_NAME,
    short_name: PRODUCT_NAME,
    start_url: '/',
    display: 'standalone',
    background_color: '#ffffff',
    theme_color: '#2887f5',
    icons: [{ src: ORB_PATH, sizes: '96x96', type: 'image/svg+xml' }],
  }, null, 2) + '\n';
}

export const PRODUCT_FEATURES = [
  'chat workspace', 'example starters', 'model selector', 'attachment toolbox', 'slides',
  'agent swarm', 'deep research', 'documents', 'websites', 'sheets', 'My corvix account panel',
  'scheduled task drafts', 'plugins panel', 'corvix Work', 'corvix Code', 'corvix Trell',
  'Open API', 'corvix desktop downloads', 'pricing', 'Tavin, Orlen, Brisca and Veltra plans',
  'get app and help menu',
];

/** The product summary's price block, read from the one plan table. */
export function productPricing(plans) {
  const pricing = { billingType: 'recurring' };
  for (const plan of plans.plans) {
    pricing[plan.id] = {
      monthly: { displayMonthlyUsd: plan.monthly.price, dueTodayUsd: plan.monthly.due },
      annual: { displayMonthlyUsd: plan.annual.price, dueTodayUsd: plan.annual.due },
    };
  }
  return pricing;
}

export function productJson(config, plans) {
  return JSON.stringify({
    name: PRODUCT_NAME,
    alternateNames: PRODUCT_ALTERNATE_NAMES,
    domain: config.domain,
    canonicalUrl: `${config.origin}/`,
    description: PRODUCT_DESCRIPTION,
    supportEmail: config.supportEmail,
    routes: ['/', '/pricing/', '/checkout/', '/success/', '/docs/', '/open-api/', '/download/', '/privacy/', '/terms/'],
    auth: { provider: 'google', sessionScope: `${config.domain} account session` },
    features: PRODUCT_FEATURES,
    pricingPath: '/pricing/',
    checkoutPath: '/api/checkout',
    pricing: productPricing(plans),
  }, null, 2) + '\n';
}

export function bingSiteAuth(config) {
  return `<?xml version="1.0"?>
<users>
  <user>${config.verification.bingSiteAuthCode}</user>
</users>
`;
}

export async function generate({ root, outDir, config }) {
  const files = verificationFiles(config);
  const plans = await readPlans(root);
  const out = (name, text) => writeFile(path.join(outDir, name), text);
  await out('robots.txt', robotsTxt(config));
  await out('sitemap.xml', sitemapXml(config));
  await out('llms.txt', llmsTxt(config));
  await out('site.webmanifest', webManifest());
  await out('product.json', productJson(config, plans));
  await out(files.bing, bingSiteAuth(config));
  // The key file holds the key and a CRLF line end: 34 bytes.
  await out(files.keyFile, `${config.verification.ownershipKey}\r\n`);
  await out(files.startupRanking, `startupranking-site-verification: ${files.startupRanking}\r\n`);
}
