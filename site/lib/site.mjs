// Shared texts and facts of the site's information pages, content pages and
// metadata files. Absolute addresses are always built from the configured web
// origin (config.origin); nothing here spells the service's domain.
import { readFile } from 'node:fs/promises';
import path from 'node:path';

export const PRODUCT_NAME = 'Ruva V5';
export const PRODUCT_ALTERNATE_NAMES = ['Ruva 5', 'RuvaV5'];
export const BRAND_WORD = 'CorVix';
export const DESKTOP_NAME = 'corvix Desktop';

// Dates the pages and metadata files carry.
export const CONTENT_UPDATED = '2026-07-20';
export const HARDWARE_REVIEWED = '2026-07-22';
export const OPEN_API_UPDATED = '2026-07-23';
export const LEGAL_EFFECTIVE = 'July 20, 2026';

export const PRODUCT_DESCRIPTION =
  'Ruva V5 is an independent AI workspace for long-context chat, agent planning, deep research, documents and code, with plan-based access and a server API.';

export const ORB_PATH = '/assets/orb.svg';
export const TRACKER_PATH = '/assets/analytics.js';

export const RELEASE_CHANNEL = 'Stable channel';

/** Absolute address of a site path. */
export function absolute(config, route) {
  return config.origin + route;
}

/** The service's plan table, the one source of every price on the site. */
export async function readPlans(root) {
  return JSON.parse(await readFile(path.join(root, 'catalog', 'plans.json'), 'utf8'));
}

/**
 * The site's HTML routes other than the content pages (whose titles and names
 * are in their records): title, robots rule and the name used in links.
 */
export const ROUTES = [
  { route: '/', title: 'Ruva V5 AI Workspace | Ruva 5 Agent, Research, Docs and Code', robots: 'index,follow', name: 'Ruva V5 workspace' },
  { route: '/pricing/', title: 'Ruva V5 Pricing | Ruva 5 AI Workspace Plans', robots: 'index,follow', name: 'Ruva V5 pricing' },
  { route: '/checkout/', title: 'Ruva V5 Checkout | Secure Plan Start', robots: 'index,follow', name: 'Ruva V5 checkout' },
  { route: '/success/', title: 'corvix Checkout Success', robots: 'index,follow', name: 'Checkout success' },
  { route: '/desktop/auth/callback/', title: 'corvix Sign In', robots: 'noindex,nofollow', name: 'Desktop sign-in' },
  { route: '/docs/', title: 'Ruva V5 Docs | API, Deployment, Context and Benchmarks', robots: 'index,follow', name: 'Ruva V5 product notes' },
  { route: '/open-api/', title: 'Ruva V5 Open API Guide | Examples for Server API Keys', robots: 'index,follow', name: 'Ruva V5 Open API guide' },
  { route: '/download/', title: 'corvix Desktop Downloads | macOS, Windows and Linux', robots: 'index,follow', name: 'corvix Desktop downloads' },
  { route: '/privacy/', title: 'Ruva V5 Privacy Policy', robots: 'index,follow', name: 'Ruva V5 privacy policy' },
  { route: '/terms/', title: 'Ruva V5 Terms of Service', robots: 'index,follow', name: 'Ruva V5 terms of service' },
  { route: '/404.html', title: 'Page Not Found | Ruva V5', robots: 'noindex,follow', name: 'Page not found' },
];

const BY_ROUTE = new Map(ROUTES.map((r) => [r.route, r]));

/** The route table's row for a route; throws for a route the site does not have. */
export function routeInfo(route) {
  const info = BY_ROUTE.get(route);
  if (!info) throw new Error(`unknown site route ${route}`);
  return info;
}

/**
 * The sixteen content pages in their fixed order: the order of the accent
 * alternation and of the media manifest.
 */
export const CONTENT_KEYS = [
  'api-cost-calculator', 'local-deployment', 'run-locally', 'hardware-requirements',
  'context-window', 'open-source', 'benchmarks', 'faq', 'features', 'tools',
  'use-cases', 'code', 'review', 'alternatives', 'vs/glm-5-2', 'blog',
];

/** Media file names use the page key with "/" replaced by "-". */
export function mediaKey(key) {
  return key.replaceAll('/', '-');
}
