// Writes the pricing page and the checkout start page. The plan records and
// the card markup both come from catalog/plans.json, the one plan table, so
// the page and the site's plan summary can never disagree.

import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { bundleScript } from '../pages/bundle.mjs';
import { escapeHtml } from '../lib/escape.mjs';
import {
  benefitLines,
  checkoutLabel,
  checkoutPath,
  formatMoney,
  planRecords,
  testPlanRecord,
} from '../pages/pricing/plans.mjs';
import { headTags, panelStyle, writePage } from '../pages/write.mjs';

/** One plan card as written into the page: the annual figures. */
export function planCard(plan, benefits, productName) {
  const annual = plan.annual;
  const items = benefitLines(benefits, productName)
    .map(([figure, words]) => `<li><strong>${escapeHtml(figure)}</strong> ${escapeHtml(words)}</li>`)
    .join('');
  const id = escapeHtml(plan.id);
  return [
    `<article class="card${plan.featured ? ' featured' : ''}" id="${id}">`,
    `<h2>${escapeHtml(plan.label)}</h2>`,
    `<p class="kicker">${escapeHtml(plan.kicker)}</p>`,
    `<div class="price-block">`,
    `<div class="price" data-price="${id}">${escapeHtml(formatMoney(annual.price))} <small>/month</small></div>`,
    `<p class="was" data-was="${id}">${escapeHtml(annual.comparison)}</p>`,
    `</div>`,
    `<p class="due" data-due="${id}">${escapeHtml(`${formatMoney(annual.due)} ${annual.dueText}`)}</p>`,
    `<ul class="benefits">${items}</ul>`,
    `<a class="button${plan.featured ? ' primary' : ''}" data-checkout="${id}" href="${escapeHtml(
      checkoutPath(plan.id, 'annual'),
    )}">${escapeHtml(checkoutLabel(plan.label, 'annual'))}</a>`,
    `</article>`,
  ].join('\n');
}

export function footnote(productName) {
  return (
    `Agent credits and membership features share one allowance; ${productName} Code has a separate allowance. ` +
    'Credit figures are approximate, because complex tasks use more tokens. ' +
    'Allowances reset at the start of each billing cycle. ' +
    'The workspace does not provide an account with the model’s maker.'
  );
}

export async function readCatalog(root) {
  return JSON.parse(await readFile(path.join(root, 'catalog', 'plans.json'), 'utf8'));
}

export async function generate({ root, outDir, config }) {
  const catalog = await readCatalog(root);
  const productName = config.productName || 'corvix';
  const plans = planRecords(catalog);
  const pricing = { plans, testPlan: testPlanRecord(catalog) };
  const cards = plans
    .map((plan) => planCard(plan, catalog.plans.find((p) => p.id === plan.id).benefits, productName))
    .join('\n');

  await writePage(outDir, 'pricing/index.html', 'pricing/template.html', {
    HEAD_TAGS: headTags(config, '/pricing/', {
      description:
        'Compare the four Ruva V5 membership plans, with monthly or annual billing, agent credits, parallel tasks and code allowances for every kind of workload.',
      ogTitle: 'Ruva V5 Pricing',
    }),
    CARDS: cards,
    FOOTNOTE: escapeHtml(footnote(productName)),
    SCRIPT: await bundleScript('pricing/entry.mjs', { __PRICING__: pricing }),
  });
  await writePage(outDir, 'checkout/index.html', 'checkout/template.html', {
    HEAD_TAGS: headTags(config, '/checkout/', {
      description: 'Start a Ruva V5 plan through a secure payment page.',
      ogTitle: 'Ruva V5 Checkout',
    }),
    PANEL_STYLE: await panelStyle(),
    SCRIPT: await bundleScript('checkout/entry.mjs'),
  });
}
