// The accessibility audit of the browser suites: axe-core run inside a
// playwright page over WCAG 2.1 A/AA and best-practice rules. The page's own
// state is audited as it stands; the colour preference is switched with
// emulateMedia and the audit waits for transitions to end, so colours are
// read at rest. Colour preferences change colours only, so under them only
// the colour rules run again.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const COLOUR_RULES = ['color-contrast', 'link-in-text-block'];

/**
 * The colour preferences each page is audited under: none, the user asking
 * for more contrast, and colours forced by the system. `colourOnly` marks
 * the ones where only the colour rules run again.
 */
export const COLOUR_MODES = [
  { name: 'default', media: { contrast: 'no-preference', forcedColors: 'none' }, colourOnly: false },
  { name: 'more contrast', media: { contrast: 'more', forcedColors: 'none' }, colourOnly: true },
  { name: 'forced colours', media: { contrast: 'no-preference', forcedColors: 'active' }, colourOnly: true },
];

export const VIEWPORTS = [
  { name: 'wide', width: 1280, height: 860 },
  { name: 'narrow', width: 390, height: 844 },
];

/** Waits until every finite animation and transition on the page has ended. */
async function settle(page) {
  await page.evaluate(async () => {
    const finite = document.getAnimations().filter((a) => {
      const timing = a.effect?.getComputedTiming?.();
      return timing && Number.isFinite(timing.endTime);
    });
    await Promise.race([Promise.all(finite.map((a) => a.finished.catch(() => {}))), new Promise((r) => setTimeout(r, 3000))]);
  });
}

/**
 * Runs axe-core over the page as it stands. Returns its violations, each as
 * `{ rule, impact, help, targets }`, leaving out the `allowed` ones: entries
 * `{ rule, selector }`, a rule on the elements a CSS selector matches.
 * @param {import('playwright-core').Page} page
 */
export async function audit(page, { colourOnly = false, allowed = [], scope = null } = {}) {
  await settle(page);
  const hasAxe = await page.evaluate(() => typeof window.axe === 'object');
  // evaluate runs outside the page's content security policy, which would refuse an injected script tag.
  if (!hasAxe) await page.evaluate(AXE_SOURCE);
  const options = colourOnly ? { runOnly: { type: 'rule', values: COLOUR_RULES } } : { runOnly: { type: 'tag', values: AXE_TAGS } };
  const exceptions = allowed.map(({ rule, selector }) => ({ rule, selector }));
  return page.evaluate(async ([opts, allowedHere, scopeHere]) => {
    const isAllowed = (rule, target) => {
      const node = target.length === 1 ? document.querySelector(target[0]) : null;
      return !!node && allowedHere.some((a) => a.rule === rule && node.matches(a.selector));
    };
    const present = scopeHere && scopeHere.filter((selector) => document.querySelector(selector));
    if (present && present.length === 0) return [];
    const result = await window.axe.run(present ? { include: present.map((s) => [s]) } : document, opts);
    return result.violations
      .map((v) => ({
        rule: v.id,
        impact: v.impact,
        help: v.help,
        targets: v.nodes.filter((n) => !isAllowed(v.id, n.target)).map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
      }))
      .filter((v) => v.targets.length > 0);
  }, [options, exceptions, scope]);
}

/**
 * Audits the page under each colour preference and returns the findings as
 * readable lines ("<where> [<mode>] <rule>: <selector> …"); an empty list
 * means no violation. An `allowed` entry with `modes` (names of
 * COLOUR_MODES) holds only under those. `colourScope` (selectors) limits the
 * colour-only runs to the part a state adds, when the rest was audited
 * already. The page is left with no colour preference.
 */
export async function auditColourModes(page, where, { allowed = [], modes = COLOUR_MODES, colourScope = null } = {}) {
  const lines = [];
  for (const mode of modes) {
    await page.emulateMedia(mode.media);
    const allowedHere = allowed.filter((a) => !a.modes || a.modes.includes(mode.name));
    const scope = mode.colourOnly ? colourScope : null;
    for (const v of await audit(page, { colourOnly: mode.colourOnly, allowed: allowedHere, scope })) {
      for (const t of v.targets) lines.push(`${where} [${mode.name}] ${v.rule} (${v.impact}): ${t.target} — ${t.summary.split('\n').slice(0, 2).join(' ')}`);
    }
  }
  await page.emulateMedia(COLOUR_MODES[0].media);
  return lines;
}
