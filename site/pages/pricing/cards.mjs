// The pricing page's plan cards as the page script draws them: the figures and
// checkout links of the chosen billing period, and the test plan's card that
// only a test account sees.
import { checkoutLabel, checkoutPath, formatMoney } from './plans.mjs';

/** Marks the chosen period's toggle button as pressed. */
function renderToggle(doc, period) {
  for (const button of doc.querySelectorAll('button[data-billing]')) {
    const on = button.getAttribute('data-billing') === period;
    button.classList.toggle('is-active', on);
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}

/**
 * Writes each plan's price, comparison, amount due and checkout link for the period.
 * @param {Document} doc
 * @param {import('./plans.mjs').PlanRecord[]} plans
 * @param {'annual' | 'monthly'} period
 * @param {(path: string) => string} address the page's own form of a site path
 */
export function renderPlans(doc, plans, period, address) {
  renderToggle(doc, period);
  for (const plan of plans) {
    const figures = plan[period];
    const price = doc.querySelector(`[data-price="${plan.id}"]`);
    if (price) {
      const unit = doc.createElement('small');
      unit.textContent = '/month';
      price.replaceChildren(`${formatMoney(figures.price)} `, unit);
    }
    const was = doc.querySelector(`[data-was="${plan.id}"]`);
    if (was) was.textContent = figures.comparison;
    const due = doc.querySelector(`[data-due="${plan.id}"]`);
    if (due) due.textContent = `${formatMoney(figures.due)} ${figures.dueText}`;
    const link = doc.querySelector(`a[data-checkout="${plan.id}"]`);
    if (link) {
      link.setAttribute('href', address(checkoutPath(plan.id, period)));
      link.textContent = checkoutLabel(plan.label, period);
    }
  }
}

/**
 * Puts the test plan's card first in the grid, once: with its checkout link
 * when the test checkout is ready, else with an unavailable label.
 * @param {Document} doc
 * @param {ReturnType<typeof import('./plans.mjs').testPlanRecord>} test
 * @param {boolean} ready
 * @param {(path: string) => string} address the page's own form of a site path
 */
export function addTestCard(doc, test, ready, address) {
  const grid = doc.querySelector('.plans');
  if (!grid || doc.getElementById('grayTestPlan')) return;
  const card = doc.createElement('article');
  card.className = 'card gray-test';
  card.id = 'grayTestPlan';
  const add = (parent, tag, className, text) => {
    const el = doc.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    parent.append(el);
    return el;
  };
  add(card, 'h2', '', test.label);
  add(card, 'p', 'kicker', test.kicker);
  const priceBlock = add(card, 'div', 'price-block');
  const price = add(priceBlock, 'div', 'price', `${test.price} `);
  add(price, 'small', '', test.priceUnit);
  add(priceBlock, 'p', 'was', test.comparison);
  add(card, 'p', 'due', test.due);
  const list = add(card, 'ul', 'benefits');
  for (const benefit of test.benefits) add(list, 'li', '', benefit);
  if (ready) {
    const link = add(card, 'a', 'button test-plan', test.readyText);
    link.setAttribute('data-checkout', test.id);
    link.setAttribute('href', address(checkoutPath(test.id, 'annual')));
  } else {
    const span = add(card, 'span', 'button is-unavailable', test.unavailableText);
    span.setAttribute('aria-disabled', 'true');
  }
  grid.prepend(card);
  grid.classList.add('has-test-plan');
}
