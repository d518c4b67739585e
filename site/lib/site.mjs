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
 * Every HTML route of the site with its title and robots rule. The pages of
 * other areas (workspace, pricing, checkout, confirmation, sign-in) are listed
 * so that links to them have names and the structure checks know them.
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
  { route: '/api-cost-calculator/', title: 'Ruva V5 API Cost Calculator - Estimate Ruva 5 Token Spend', robots: 'index,follow' },
  { route: '/local-deployment/', title: 'Ruva V5 Local Deployment - Run the Ruva 5 Workspace Locally', robots: 'index,follow' },
  { route: '/run-locally/', title: 'How to Run Ruva V5 Locally - Developer Setup Guide', robots: 'index,follow' },
  { route: '/hardware-requirements/', title: 'Ruva V5 Hardware Requirements - Local Setup Guide', robots: 'index,follow' },
  { route: '/context-window/', title: 'Ruva V5 Context Window - Long Context Guide and Calculator', robots: 'index,follow' },
  { route: '/open-source/', title: 'Is Ruva V5 Open Source? Code and Deployment Boundary', robots: 'index,follow' },
  { route: '/benchmarks/', title: 'Ruva V5 Benchmarks - Coding, Writing and Analysis Test Guide', robots: 'index,follow' },
  { route: '/faq/', title: 'Ruva V5 FAQ - Free Access, API, Local Deployment and Safety', robots: 'index,follow' },
  { route: '/features/', title: 'Ruva V5 Features - Context, Coding and Workspace Tools', robots: 'index,follow' },
  { route: '/tools/', title: 'Ruva V5 Tools - Agent, Code, Research and Docs', robots: 'index,follow' },
  { route: '/use-cases/', title: 'Ruva V5 Use Cases - Coding, Writing and Research', robots: 'index,follow' },
  { route: '/code/', title: 'Ruva V5 Code - Review, Planning and Docs', robots: 'index,follow' },
  { route: '/review/', title: 'Ruva V5 Review - Features, Limits and Best Use Cases', robots: 'index,follow' },
  { route: '/alternatives/', title: 'Ruva V5 Alternatives - Compare AI Assistants', robots: 'index,follow' },
  { route: '/vs/glm-5-2/', title: 'Ruva V5 vs GLM 5.2 - Coding, Context and Workflow Comparison', robots: 'index,follow' },
  { route: '/blog/', title: 'Ruva V5 Blog - Guides, Reviews and Deployment Notes', robots: 'index,follow' },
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
