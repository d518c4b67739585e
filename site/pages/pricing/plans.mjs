// Plan records for the pricing page, made from the one plan table
// (catalog/plans.json) at build time. The page script carries the records as
// data; the card markup written into the page shows the same figures for
// annual billing, so the page reads correctly before its script runs.

export const PERIODS = /** @type {const} */ (['annual', 'monthly']);

export const DUE_TEXTS = { monthly: 'billed monthly', annual: 'billed annually' };

const moneyWithCents = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const moneyWhole = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

/**
 * "$" and the amount with a thousands separator; two decimals when the amount
 * has a fractional part, none when it is whole.
 * @param {number} amount
 */
export function formatMoney(amount) {
  const value = Number(amount);
  return '$' + (Number.isInteger(value) ? moneyWhole : moneyWithCents).format(value);
}

/**
 * @typedef {{ price: number, due: number, dueText: string, comparison: string }} PeriodRecord
 * @typedef {{ id: string, label: string, kicker: string, featured: boolean,
 *             monthly: PeriodRecord, annual: PeriodRecord }} PlanRecord
 */

/**
 * The page's plan records, in display order.
 * @param {{ plans: Array<any> }} catalog the parsed plan table
 * @returns {PlanRecord[]}
 */
export function planRecords(catalog) {
  return catalog.plans.map((plan) => ({
    id: plan.id,
    label: plan.label,
    kicker: plan.kicker,
    featured: Boolean(plan.featured),
    monthly: {
      price: plan.monthly.price,
      due: plan.monthly.due,
      dueText: DUE_TEXTS.monthly,
      comparison: 'No annual commitment',
    },
    annual: {
      price: plan.annual.price,
      due: plan.annual.due,
      dueText: DUE_TEXTS.annual,
      comparison: `${formatMoney(plan.monthly.price)} with monthly billing`,
    },
  }));
}

/**
 * The account-only test-access card's texts.
 * @param {{ plans: Array<any>, testPlan: any }} catalog
 */
export function testPlanRecord(catalog) {
  const test = catalog.testPlan;
  const granted = catalog.plans.find((plan) => plan.id === test.grantsPlanOf);
  return {
    id: test.id,
    label: test.label,
    kicker: test.kicker,
    price: formatMoney(test.price),
    priceUnit: '/checkout',
    comparison: 'Reusable secured checkout',
    due: 'Available to this account',
    benefits: [
      `${granted ? granted.label : 'Paid'} workspace access`,
      'Repeatable secured test checkout',
      'Account-only availability',
    ],
    readyText: 'Checkout test access',
    unavailableText: 'Test checkout setting up',
  };
}

const count = new Intl.NumberFormat('en-US');

/**
 * The benefit lines of a plan card: the figure (shown bold) and the words after it.
 * @param {any} benefits a plan's benefits from the plan table
 * @param {string} productName
 * @returns {Array<[string, string]>}
 */
export function benefitLines(benefits, productName) {
  return [
    [`Approx. ${count.format(benefits.agentCredits)}`, 'Agent credits'],
    [count.format(benefits.concurrentTasks), 'concurrent Agent tasks'],
    [String(benefits.agentPriority), 'Agent priority'],
    [count.format(benefits.swarmUses), `Swarm uses · ${count.format(benefits.swarmSubtasks)} subtasks`],
    [String(benefits.codeCredits), `${productName} Code credits`],
    [count.format(benefits.databaseCalls), 'database calls'],
  ];
}

/** The checkout start page's address for a plan and period (before the desktop rule). */
export function checkoutPath(planId, period) {
  return `/checkout/?planId=${encodeURIComponent(planId)}&billing=${period}`;
}

/** The checkout link's text, e.g. "Checkout Tavin annual". */
export function checkoutLabel(label, period) {
  return `Checkout ${label} ${period}`;
}
